// The fast-loop pixel routines of the Mandelbrot and Julia types are built
// with the fast loops (formulas/fast_fixed_loop.cpp, formulas/fast_float_loop.cpp).
