mandel_like { ; in _m.frm
  z = pixel:
  z = z*z
  |z| <= 4
}
