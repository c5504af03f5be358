t {
  z = pixel:
  z = z*z + pixel
  |z| < 1e10
}
