x {
 a }
