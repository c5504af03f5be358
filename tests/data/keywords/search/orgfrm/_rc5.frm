carr5001 { ; in _rc5.frm
  z = pixel:
  z = z*z
  |z| <= 4
}
