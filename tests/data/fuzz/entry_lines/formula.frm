entry { ; a } in a comment
	z = z*z + c
  |z| <= 4
}
