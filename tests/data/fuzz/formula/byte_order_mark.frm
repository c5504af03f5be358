t { ; the classic
  z = pixel:
  z = z*z + pixel
  |z| <= 4
}
