open {
 no end