@odd { ; in _chr.frm
  z = pixel:
  z = z*z
  |z| <= 4
}
