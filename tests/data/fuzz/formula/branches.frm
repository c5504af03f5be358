t (XAXIS) {
  z = 0, c = pixel, k = real(p1) + 2:
  IF (|z| < 1)
    z = fn1(z) * c
  ELSEIF (real(z) > 2)
    z = sqr(z) + c / k
  ELSE
    z = z^k + c
  ENDIF
  |z| < 100 && imag(z) != 0 || 1
}
