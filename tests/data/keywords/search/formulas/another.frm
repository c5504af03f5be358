other_formula {
  z = 0:
  z = z + 1
  |z| <= 4
}
