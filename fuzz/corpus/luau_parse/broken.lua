function f(
  if x then
 x = `a{