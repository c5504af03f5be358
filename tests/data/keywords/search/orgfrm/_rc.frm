carrot { ; in _rc.frm
  z = pixel:
  z = z*z
  |z| <= 4
}
