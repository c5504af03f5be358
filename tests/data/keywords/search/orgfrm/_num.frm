3cubes { ; in _num.frm
  z = pixel:
  z = z*z
  |z| <= 4
}
