t[map="my maps/a.map" maxiter=50 formulafile="p]q{r.frm"] {
  z = pixel:
  z = z*z + pixel
  |z| <= 4
}
