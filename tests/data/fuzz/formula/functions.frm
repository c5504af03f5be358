t {
 z=pixel, w=conj(z)*flip(p2):
 z=sin(z)+cosxx(w)-log(z)+exp(-z)+atan(z)/cabs(z)
 w=w+srand(z)
 LastSqr<1e10
}
