local v = if a then 1 elseif b then 2 else 3
print(`a{b}c{ {d=1} }e`, `\{x}`)