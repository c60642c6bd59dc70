local n = {0b1010, 1_000, 0xFF_FF, 1e5, .5}
local s = "\u{48}\x41\065\z
 b" --[==[ c ]==] local r = [[x]]