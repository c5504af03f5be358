; Kelvaron formula file: formulas of our own for the "formula" and
; "*formula" types.
;
; An entry is a name (at most 18 characters), an optional symmetry word in
; parentheses, optional settings in brackets (applied when the entry is
; picked in the chooser) and a body in braces.  Statements end at a line
; break or a ","; a ":" ends the part run once per pixel; the value of the
; last statement decides: non-zero goes on iterating.  A "\" at a line's end
; joins the next line; ";" starts a comment.

KelvQuad (xaxis) {  ; the quadratic family, symmetry word in lower case
  z = pixel:
  z = z*z + pixel
  |z| <= 4
}

KelvMandJul [maxiter=300 inside=0] {  ; no symmetry word: the two planes differ
  ; ismand picks the plane: the pixel is c, or the pixel is z and p1 is c.
  if (ismand)
    c = pixel, z = 0
  else
    c = p1, z = pixel
  endif
  :
  z = z*z + c
  |z| <= 4
}

KelvTrigMix {  ; the forward trigonometric and hyperbolic functions
  z = pixel, k = (1.5,-2) * 1e-3:
  z = sin(z) + cos(z)*k + tan(z)/10 + sinh(z)*0.01 - cosh(z)*0.001 \ ; joined
      + tanh(z)*0.5 + cotan(z + 1)*1e-4 + cotanh(z + 2)*1e-4 \
      + cosxx(z)*0.01 + pixel
  |z| < 100
}

KelvInverse (XAXIS_NOPARM) {  ; inverse functions and roots
  z = pixel:
  w = asin(z)*0.1 + acos(z)*0.01 + atan(z)*0.2 + asinh(z)*0.1
  z = sqrt(z*z*z + pixel) + acosh(z + 2)*0.01 + atanh(z*0.5)*0.01 + w
  |z| <= 16
}

KelvRounding {  ; rounding, parts, logarithms and exponentials
  z = pixel, q = .5e-1:
  z = z*z + pixel + (floor(real(z)) + ceil(imag(z)) + trunc(z) + round(z))*q
  z = z + flip(imag(z))*q - conj(abs(z))*q*0.1 + log(cabs(z) + 1)*q
  z = z + exp(-real(z)*0.1)*1.e-2 + sqr(z)*0.0
  |z| <= 4
}

KelvFunctions {  ; the user functions with the other parameters
  z = pixel, a = p2 + 0.001, b = p3, d = p4 - p5:
  z = fn1(z)*fn2(a + 1) + fn3(b)*0.01 + fn4(d)*0.001 + pixel
  |z| <= 64
}

KelvDust (PI_SYM) {  ; rand and srand: a seeded noise on the quadratic
  s = srand(p2 + 7), z = pixel + rand*0.01:
  z = z*z + pixel + rand*0.001
  |z| <= 4
}

KelvChecker (NOSYM) {
  z = pixel*(1 + whitesq*0.1) + scrnpix/scrnmax*0.001, n = 0:
  z = sqr(z) + pixel, n = n + 1
  done = LastSqr > 4 || n >= maxit
  done == 0 && real(center) < pi*e + cabs(magxmag) + real(rotskew) + 100
}

KelvNoInit {  ; no ":": every step runs the whole body
  z = z^2 + pixel, |z| <= 4
}

KelvBranches (YAXIS_NOPARM) {
  z = pixel, t = 0:
  if (real(z) > 0)
    if (imag(z) > 0)
      t = 1
    elseif (imag(z) < -0.5)
      t = 2
    else
      t = 3
    endif
  elseif (real(z) == 0)
    t = 4
  else
    t = 5
  endif
  if (t != 1)
    z = z*z + pixel
  endif
  if (t >= 4)
    z = z*0.5
  endif
  z = z*z + pixel
  |z| <= 4
}

KelvPower (XAXIS) {  ; powers folded and not: squares, reals, reciprocals
  z = pixel:
  z = z^2 + 0.25*z^1.5 + pixel/2 - z^(-1)*0.0001 + (z^0)*0.001
  |z| <= 4
}
