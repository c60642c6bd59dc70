type A<T, U = number, V... = ...string> = (T, U) -> (V...)
export type B = "a" | {read x: number, [string]: boolean}?
local f = function<T>(x: T, ...: number): ...string return x :: any end