@native function f() end
while true do if x then continue end break end
repeat local y = 1 until y