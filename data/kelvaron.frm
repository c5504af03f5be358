; Kelvaron formula file: formulas of our own for the "formula" and
; "*formula" types.
;
; An entry is a name (at most 18 characters), an optional symmetry word in
; parentheses, optional settings in brackets (applied when the entry is
; picked in the chooser) and a body in braces.  Statements end at a line
; break or a ","; a ":" ends the part run once per pixel; the value of the
; last statement decides: non-zero goes on iterating.  A "\" at a line's end
; joins the next line; ";" starts a comment.
;
; Each entry draws a picture at the type's own settings (the corners
; -2..2 by -1.5..1.5, 150 iterations, the default colours).

KelvQuad (xaxis) {  ; the Mandelbrot set: z*z + c from z = c
  z = pixel:        ; (the symmetry word in lower case)
  z = z*z + pixel
  |z| <= 4
}

KelvMandJul [maxiter=300 inside=0] {  ; z^4 + c: the three-lobed Mandelbrot
  ; set of degree 4, or with ismand off its Julia set at c = p1.  No
  ; symmetry word: the two planes differ.
  if (ismand)
    c = pixel, z = 0
  else
    c = p1, z = pixel
  endif
  :
  z = sqr(sqr(z)) + c
  |z| <= 4
}

KelvTrigMix {  ; c*sin(2z), written 2c*sin(z)*cos(z): a row of lobes with
               ; the other trigonometric and hyperbolic functions as nudges
  z = pixel, k = (1.5,-2) * 1e-3:
  z = 2*pixel*sin(z)*cos(z) + tan(z)*k + sinh(z)*1e-4 - cosh(z)*1e-4 \ ; joined
      + tanh(z)*0.01 + cotan(z + 1)*1e-4 + cotanh(z + 2)*1e-4 + cosxx(z)*k
  |z| <= 64
}

KelvInverse (XAXIS_NOPARM) {  ; z^5 + c, four-lobed, bent by the inverse
                              ; functions and a root
  z = pixel:
  w = asin(z)*0.1 + sqr(acos(z))*0.01 + atan(z)*0.2 + asinh(z)*0.1
  z = sqr(sqr(z))*z + pixel + acosh(z + 2)*0.01 + atanh(z*0.5)*0.01 + sqrt(z + 4)*0.01 + w
  |z| <= 16
}

KelvRounding {  ; z*z + c pulled towards a grid of halves (round): the set
                ; breaks into facets; the other rounding and part functions
                ; nudge it
  z = pixel, q = .25:
  z = z*z + pixel + (round(z*2) - z*2)*q
  z = z + (floor(real(z)) + ceil(imag(z)) - trunc(z))*q*0.1 + flip(imag(z))*1.e-2
  z = z - conj(abs(z))*1e-3 + log(cabs(z) + 1)*1e-3 + exp(-real(z)*0.1)*1.e-3 + sqr(z)*0.0
  |z| <= 4
}

KelvFunctions {  ; fn1(fn2(z)) + c, the other functions and parameters
                 ; adding small terms: with sin and sqr, sin(z*z) + c
  z = pixel, a = p2 + 0.001, b = p3, d = p4 - p5:
  z = fn1(fn2(z)) + pixel + fn2(a)*0.01 + fn3(b)*0.01 + fn4(d)*0.001
  |z| <= 64
}

KelvDust (PI_SYM) {  ; the Julia set of 2.5*sin(z), its orbits nudged by
                     ; seeded noise (rand and srand); it repeats every pi
  s = srand(p2 + 7), z = pixel + rand*0.01:
  z = sin(z)*2.5 + rand*0.002
  abs(imag(z)) <= 8
}

KelvChecker (NOSYM) {  ; the Mandelbrot set on a checkerboard: every other
                       ; pixel (whitesq) starts a tenth further out
  z = pixel*(1 + whitesq*0.1) + scrnpix/scrnmax*0.001, n = 0:
  z = sqr(z) + pixel, n = n + 1
  done = LastSqr > 4 || n >= maxit
  done == 0 && real(center) < pi*e + cabs(magxmag) + real(rotskew) + 100
}

KelvNoInit {  ; no ":": every step runs the whole body, and z and q keep their
              ; values from pixel to pixel, so the body starts each new pixel
              ; itself.  conj(z)^2 + c: the three-horned tricorn.
  if (real(pixel) != real(q) || imag(pixel) != imag(q))
    z = 0, q = pixel
  endif
  z = sqr(conj(z)) + pixel
  |z| <= 4
}

KelvBranches (YAXIS_NOPARM) {  ; z^3 + c stood on end (c = i*pixel), each
  ; step one or two cubic steps by where z lies, shrunk by 3/4 left of the
  ; axis: the set breaks where the branches meet.  Mirrored left to right.
  c = pixel*(0,1), z = c, t = 0:
  if (real(z) > 0)
    if (abs(imag(z)) > 1)
      t = 1
    elseif (abs(imag(z)) < 0.5)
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
    z = z*z*z + c
  endif
  if (t >= 4)
    z = z*0.75
  endif
  z = z*z*z + c
  |z| <= 4
}

KelvPower (XAXIS) {  ; z^2 + z^1.5/4 + c/2: the branch cut of the power 1.5
                     ; breaks the set's edge into steps; the powers -1 and 0
                     ; and the folded z^2 add small terms
  z = pixel:
  z = z^2 + 0.25*z^1.5 + pixel/2 - z^(-1)*0.0001 + (z^0)*0.001
  |z| <= 4
}
