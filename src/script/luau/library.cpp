// Luau's libraries, most of them written in Lua over LuaJIT's own (the prelude below, run once
// per environment with the state's full libraries in reach and returning only what scripts
// may see), a few in C where Lua can't be exact: number text and math.round.

#include "script/luau/library.h"

#include "script/luau/debug_load.h"

#include "script/luau/pattern.h"
#include "script/luau/translate.h"

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qm::luau {

namespace {

// Builds the tables and functions a Luau script sees, and turns script text into a function bound
// to them. Control runs from RunLuau through LoadLuau to LoadLuauWith, which translates the text,
// has RunPrelude build an environment and a runtime, and joins the translated function to both.
// The C functions given to the Lua text reach the host's callbacks through a LuauLibrary pointer,
// so that object must stay alive and in place while scripts can call them. The prelude's compiled
// function is shared per state, but each run of it makes new tables. The string metatable is also
// per state, so the latest run decides where string methods come from.
const char* const kPrelude = R"LUA(
local numtext, printline, checkc, round, interval, pfind, pmatch, pgmatch, pgsub, stoppedc, cstack = ...
local type, tostring0, select, error, setmetatable, getmetatable = type, tostring, select, error, setmetatable, getmetatable
local rawget, rawset0, rawequal, next, pairs, ipairs, unpack, pcall, xpcall = rawget, rawset, rawequal, next, pairs, ipairs, unpack, pcall, xpcall
local assert, tonumber, collectgarbage = assert, tonumber, collectgarbage
local string, table, math, bit, os, coroutine, debug = string, table, math, bit, os, coroutine, debug
local sformat, sfind, ssub, sbyte, schar = string.format, string.find, string.sub, string.byte, string.char
local tconcat, tinsert, tremove, tsort = table.concat, table.insert, table.remove, table.sort
local floor, ceil = math.floor, math.ceil
local frozen = setmetatable({}, { __mode = "k" })
-- Read-only proxies of the libraries: proxy -> the table it reads through to. Lua 5.1 can't
-- refuse the assignment of a key a table already holds, so a library is an empty table
-- whose reads go to the real one and whose writes fail.
local proxies = setmetatable({}, { __mode = "k" })
local closed = setmetatable({}, { __mode = "k" })

local function tostring(v)
  local t = type(v)
  if t == "number" then
    if v % 1 == 0 and v > -1e14 and v < 1e14 then return tostring0(v) end
    return numtext(v)
  end
  if t == "table" then cstack() end -- a __tostring may call back in here
  return tostring0(v)
end
local function s(v)
  if type(v) == "number" then
    -- Whole numbers of up to 14 digits are written alike by both, and LuaJIT's own is quick.
    if v % 1 == 0 and v > -1e14 and v < 1e14 then return tostring0(v) end
    return numtext(v)
  end
  return v
end
local function str(v)
  if type(v) == "string" then return v end
  return tostring(v)
end
local function iter(a, b, c)
  if type(a) == "table" then
    if proxies[a] then return next, proxies[a], nil end
    local mt = getmetatable(a)
    if type(mt) == "table" then
      local it = rawget(mt, "__iter")
      if it then return it(a) end
      if rawget(mt, "__call") then return a, b, c end
    end
    return next, a, nil
  end
  return a, b, c
end
local function tick()
  local ok, message = checkc()
  if not ok then error(message, 2) end
  return interval
end

local function guard() error("attempt to modify a readonly table", 2) end
local function protect(t)
  local proxy = setmetatable({}, { __index = t, __newindex = guard, __metatable = "The metatable is locked" })
  proxies[proxy] = t
  return proxy
end
local function real(t) return proxies[t] or t end

local function print(...)
  local n = select("#", ...)
  local parts = { ... }
  for i = 1, n do parts[i] = tostring(parts[i]) end
  printline(tconcat(parts, "\t", 1, n))
end

local function readonly(t)
  if frozen[t] or proxies[t] then error("attempt to modify a readonly table", 3) end
end

-- string.format: "%s" and Luau's "%*" write a value as tostring does.
local function format(fmt, ...)
  local n = select("#", ...)
  local args = { ... }
  local out, count, pos, i = {}, 0, 1, 0
  while true do
    local at = sfind(fmt, "%", pos, true)
    if not at then break end
    if ssub(fmt, at + 1, at + 1) == "%" then
      count = count + 1
      out[count] = ssub(fmt, pos, at + 1)
      pos = at + 2
    else
      local _, e = sfind(fmt, "^[-+ #0]*%d*%.?%d*", at + 1)
      local conversion = ssub(fmt, e + 1, e + 1)
      i = i + 1
      if (conversion == "s" or conversion == "*") and i <= n then args[i] = tostring(args[i]) end
      count = count + 1
      out[count] = ssub(fmt, pos, e) .. (conversion == "*" and "s" or conversion)
      pos = e + 2
    end
  end
  count = count + 1
  out[count] = ssub(fmt, pos)
  return sformat(tconcat(out), unpack(args, 1, n))
end

local function split(text, separator)
  separator = separator or ","
  local result = {}
  if separator == "" then
    for i = 1, #text do result[i] = ssub(text, i, i) end
    return result
  end
  local pos, count = 1, 0
  while true do
    local a, b = sfind(text, separator, pos, true)
    count = count + 1
    if not a then result[count] = ssub(text, pos) return result end
    result[count] = ssub(text, pos, a - 1)
    pos = b + 1
  end
end

local lstring = {}
for _, name in ipairs({ "byte", "char", "len", "lower", "rep", "reverse", "sub", "upper" }) do
  lstring[name] = string[name]
end
-- The pattern functions are the program's, which ask the time-limit check as they match.
lstring.find, lstring.match, lstring.gmatch, lstring.gsub = pfind, pmatch, pgmatch, pgsub
-- LuaJIT reads the count as a 32-bit number, so 2^31 repeats nothing; Luau refuses it.
local srep = string.rep
lstring.rep = function(text, count)
  if type(count) == "number" and count >= 2147483648 then error("string length overflow", 2) end
  return srep(text, count)
end
lstring.format = format
lstring.split = split

-- table
local ltable = {}
for _, name in ipairs({ "concat", "maxn", "unpack", "foreach", "foreachi", "getn" }) do ltable[name] = table[name] end
ltable.unpack = ltable.unpack or unpack
ltable.getn = function(t) return #t end
ltable.insert = function(t, ...) readonly(t) return tinsert(t, ...) end
ltable.remove = function(t, ...) readonly(t) return tremove(t, ...) end
ltable.sort = function(t, ...) readonly(t) cstack() return tsort(t, ...) end
ltable.pack = function(...) return { n = select("#", ...), ... } end
ltable.find = function(t, value, init)
  for i = init or 1, #t do
    if t[i] == value then return i end
  end
  return nil
end
ltable.clear = function(t)
  readonly(t)
  for k in next, t do t[k] = nil end
end
ltable.clone = function(t)
  local copy = {}
  for k, v in next, t do copy[k] = v end
  return setmetatable(copy, getmetatable(t))
end
ltable.create = function(count, value)
  local t = {}
  if value ~= nil then
    for i = 1, count do t[i] = value end
  end
  return t
end
ltable.move = function(a1, f, e, t, a2)
  a2 = a2 or a1
  readonly(a2)
  if e >= f then
    if t > e or t <= f or not rawequal(a1, a2) then
      for i = 0, e - f do a2[t + i] = a1[f + i] end
    else
      for i = e - f, 0, -1 do a2[t + i] = a1[f + i] end
    end
  end
  return a2
end
-- A frozen table refuses new keys, rawset, setmetatable and the library's writes. Lua 5.1
-- has no way to refuse the assignment of a key a table already holds without emptying it
-- into a proxy, which `#` and `next` would then no longer see.
ltable.freeze = function(t)
  if frozen[t] or proxies[t] then return t end
  local guard = function() error("attempt to modify a readonly table", 2) end
  local mt = getmetatable(t)
  local copy = { __newindex = guard }
  if type(mt) == "table" then
    for k, v in next, mt do if k ~= "__newindex" then copy[k] = v end end
  end
  setmetatable(t, copy)
  frozen[t] = true
  return t
end
ltable.isfrozen = function(t) return frozen[t] == true or proxies[t] ~= nil end

-- math
local lmath = {}
for _, name in ipairs({ "abs", "acos", "asin", "atan", "atan2", "ceil", "cos", "cosh", "deg", "exp", "floor", "fmod",
  "frexp", "ldexp", "log", "log10", "max", "min", "modf", "pow", "rad", "random", "randomseed", "sin", "sinh",
  "sqrt", "tan", "tanh" }) do
  lmath[name] = math[name]
end
lmath.pi, lmath.huge = math.pi, math.huge
lmath.round = round
lmath.sign = function(x)
  if x > 0 then return 1 elseif x < 0 then return -1 end
  return 0
end
lmath.clamp = function(x, low, high)
  if low > high then error("max must be greater than or equal to min", 2) end
  if x < low then return low elseif x > high then return high end
  return x
end

-- bit32, over LuaJIT's bit (whose results are signed)
local band, bor, bxor, bnot, lsh, rsh, arsh, rol, ror, bswap, tobit =
  bit.band, bit.bor, bit.bxor, bit.bnot, bit.lshift, bit.rshift, bit.arshift, bit.rol, bit.ror, bit.bswap, bit.tobit
local function u(x) return x % 4294967296 end
local lbit32 = {}
lbit32.band = function(...) if select("#", ...) == 0 then return 4294967295 end return u(band(...)) end
lbit32.bor = function(...) if select("#", ...) == 0 then return 0 end return u(bor(...)) end
lbit32.bxor = function(...) if select("#", ...) == 0 then return 0 end return u(bxor(...)) end
lbit32.bnot = function(x) return u(bnot(x)) end
lbit32.btest = function(...) return lbit32.band(...) ~= 0 end
lbit32.lshift = function(x, n)
  if n >= 32 or n <= -32 then return 0 end
  if n < 0 then return u(rsh(x, -n)) end
  return u(lsh(x, n))
end
lbit32.rshift = function(x, n)
  if n >= 32 or n <= -32 then return 0 end
  if n < 0 then return u(lsh(x, -n)) end
  return u(rsh(x, n))
end
lbit32.arshift = function(x, n)
  if n >= 32 then return u(x) >= 2147483648 and 4294967295 or 0 end
  if n < 0 then return lbit32.lshift(x, -n) end
  return u(arsh(tobit(x), n))
end
lbit32.lrotate = function(x, n) return u(rol(x, n % 32)) end
lbit32.rrotate = function(x, n) return u(ror(x, n % 32)) end
lbit32.byteswap = function(x) return u(bswap(x)) end
lbit32.extract = function(n, field, width)
  width = width or 1
  if field < 0 or width <= 0 or field + width > 32 then error("trying to access non-existent bits", 2) end
  local mask = width == 32 and -1 or (2 ^ width - 1)
  return u(band(rsh(n, field), mask))
end
lbit32.replace = function(n, v, field, width)
  width = width or 1
  if field < 0 or width <= 0 or field + width > 32 then error("trying to access non-existent bits", 2) end
  local mask = width == 32 and -1 or (2 ^ width - 1)
  return u(bor(band(n, bnot(lsh(mask, field))), lsh(band(v, mask), field)))
end
lbit32.countlz = function(x)
  x = u(x)
  if x == 0 then return 32 end
  local count = 0
  while x < 2147483648 do x = x * 2 count = count + 1 end
  return count
end
lbit32.countrz = function(x)
  x = u(x)
  if x == 0 then return 32 end
  local count = 0
  while x % 2 == 0 do x = x / 2 count = count + 1 end
  return count
end

-- utf8
local function decode(text, i)
  local c = sbyte(text, i)
  if not c then return nil end
  if c < 0x80 then return c, i + 1 end
  local extra, least
  if c >= 0xF8 or c < 0xC0 then return nil
  elseif c >= 0xF0 then extra, c, least = 3, c - 0xF0, 0x10000
  elseif c >= 0xE0 then extra, c, least = 2, c - 0xE0, 0x800
  else extra, c, least = 1, c - 0xC0, 0x80 end
  for k = 1, extra do
    local b = sbyte(text, i + k)
    if not b or b < 0x80 or b >= 0xC0 then return nil end
    c = c * 64 + (b - 0x80)
  end
  if c < least or c > 0x10FFFF or (c >= 0xD800 and c <= 0xDFFF) then return nil end
  return c, i + extra + 1
end
local function position(i, length)
  if i >= 0 then return i end
  if -i > length then return 0 end
  return length + i + 1
end
local lutf8 = {}
lutf8.charpattern = "[%z\1-\127\194-\244][\128-\191]*"
lutf8.char = function(...)
  local out = {}
  for i = 1, select("#", ...) do
    local c = select(i, ...)
    if c < 0 or c > 0x10FFFF then error("value out of range", 2) end
    if c < 0x80 then out[i] = schar(c)
    elseif c < 0x800 then out[i] = schar(0xC0 + floor(c / 64), 0x80 + c % 64)
    elseif c < 0x10000 then out[i] = schar(0xE0 + floor(c / 4096), 0x80 + floor(c / 64) % 64, 0x80 + c % 64)
    else out[i] = schar(0xF0 + floor(c / 262144), 0x80 + floor(c / 4096) % 64, 0x80 + floor(c / 64) % 64, 0x80 + c % 64) end
  end
  return tconcat(out)
end
lutf8.len = function(text, i, j)
  local length = #text
  i = position(i or 1, length)
  j = position(j or -1, length)
  local count = 0
  while i <= j do
    local c, nextAt = decode(text, i)
    if not c then return nil, i end
    i = nextAt
    count = count + 1
  end
  return count
end
lutf8.codepoint = function(text, i, j)
  local length = #text
  i = position(i or 1, length)
  j = position(j or i, length)
  if i < 1 then error("out of range", 2) end
  if j > length then error("out of range", 2) end
  local codes, count = {}, 0
  while i <= j do
    local c, nextAt = decode(text, i)
    if not c then error("invalid UTF-8 code", 2) end
    count = count + 1
    codes[count] = c
    i = nextAt
  end
  return unpack(codes, 1, count)
end
local function continuation(text, at)
  local b = sbyte(text, at)
  return b ~= nil and b >= 0x80 and b < 0xC0
end
local function codesNext(text, i)
  if i > 0 then
    i = i + 1
    while continuation(text, i) do i = i + 1 end
  else
    i = 1
  end
  if i > #text then return nil end
  local c = decode(text, i)
  if not c then error("invalid UTF-8 code", 2) end
  return i, c
end
lutf8.codes = function(text) return codesNext, text, 0 end
lutf8.offset = function(text, n, i)
  local length = #text
  i = position(i or (n >= 0 and 1 or length + 1), length)
  if n == 0 then
    while i > 1 and continuation(text, i) do i = i - 1 end
    return i
  end
  if continuation(text, i) then error("initial position is a continuation byte", 2) end
  if n < 0 then
    while n < 0 and i > 1 do
      repeat i = i - 1 until i <= 1 or not continuation(text, i)
      n = n + 1
    end
  else
    n = n - 1
    while n > 0 and i <= length do
      repeat i = i + 1 until not continuation(text, i)
      n = n - 1
    end
  end
  if n == 0 then return i end
  return nil
end

-- coroutine
local costatus, coresume, corunning = coroutine.status, coroutine.resume, coroutine.running
local cocreate = coroutine.create
local lcoroutine = { create = cocreate, yield = coroutine.yield, running = corunning }
local function wrapped(ok, ...)
  if not ok then error((...), 0) end
  return ...
end
lcoroutine.status = function(co)
  if closed[co] then return "dead" end
  return costatus(co)
end
lcoroutine.resume = function(co, ...)
  if closed[co] then return false, "cannot resume dead coroutine" end
  cstack()
  return coresume(co, ...)
end
lcoroutine.wrap = function(f)
  local co = cocreate(f)
  return function(...)
    if closed[co] then error("cannot resume dead coroutine", 2) end
    cstack()
    return wrapped(coresume(co, ...))
  end
end
lcoroutine.isyieldable = function()
  local co, main = corunning()
  return co ~= nil and not main
end
lcoroutine.close = function(co)
  local status = lcoroutine.status(co)
  if status == "suspended" or status == "dead" then
    closed[co] = true
    return true
  end
  error("cannot close a " .. status .. " coroutine", 2)
end

-- debug: traceback and info only
local getinfo, traceback = debug.getinfo, debug.traceback
local ldebug = {}
ldebug.traceback = function(message, level)
  if type(message) == "thread" then return traceback(message, level) end
  return traceback(message, (level or 1) + 1)
end
ldebug.info = function(a, b, c)
  local target, options
  if type(a) == "thread" then target, options = b, c else target, options = a, b end
  if type(target) == "number" then target = target + 1 end
  local i = getinfo(target, "Slnuf")
  if not i then return nil end
  local results, count = {}, 0
  for k = 1, #options do
    local o = ssub(options, k, k)
    if o == "s" then count = count + 1 results[count] = i.short_src
    elseif o == "l" then count = count + 1 results[count] = i.currentline
    elseif o == "n" then count = count + 1 results[count] = i.name
    elseif o == "a" then count = count + 2 results[count - 1] = i.nparams or 0 results[count] = i.isvararg or false
    elseif o == "f" then count = count + 1 results[count] = i.func end
  end
  return unpack(results, 1, count)
end

local los = { clock = os.clock, time = os.time, date = os.date, difftime = os.difftime }

-- Once a run has been told to stop (its time is up, or the person stopped it), no pcall or
-- xpcall may catch that: the error goes on up, so the run ends.
local function passOn(ok, ...)
  if not ok then
    local stop = stoppedc()
    if stop then
      local caught = ...
      if type(caught) == "string" and ssub(caught, -#stop) == stop then error(caught, 0) end
      error(stop, 2) -- passOn replaced pcall's frame: level 2 is the script's line
    end
  end
  return ok, ...
end
local function spcall(f, ...) return passOn(pcall(f, ...)) end
local function sxpcall(f, handler, ...) return passOn(xpcall(f, handler, ...)) end

local env = {
  assert = assert, error = error, getmetatable = getmetatable,
  pcall = spcall, print = print, rawequal = rawequal, select = select, tonumber = tonumber,
  tostring = tostring, type = type, typeof = type, unpack = unpack, xpcall = sxpcall,
  rawget = function(t, k) return rawget(real(t), k) end,
  next = function(t, k) return next(real(t), k) end,
  pairs = function(t) return next, real(t), nil end,
  ipairs = function(t) return ipairs(real(t)) end,
  rawlen = function(v) if type(v) == "table" then return #real(v) end return #v end,
  rawset = function(t, k, v) readonly(t) return rawset0(t, k, v) end,
  setmetatable = function(t, mt)
    if frozen[t] then error("attempt to modify a readonly table", 2) end
    return setmetatable(t, mt)
  end,
  gcinfo = function() return floor(collectgarbage("count")) end,
  collectgarbage = function(option)
    if option == "count" then return collectgarbage("count") end
    if option == nil or option == "collect" then collectgarbage("collect") return 0 end
    error("collectgarbage must be called with 'count' or 'collect'", 2)
  end,
  _VERSION = "Luau",
}
local sproxy = protect(lstring)
env.string, env.table, env.math, env.bit32, env.utf8 = sproxy, protect(ltable), protect(lmath), protect(lbit32), protect(lutf8)
env.coroutine, env.debug, env.os = protect(lcoroutine), protect(ldebug), protect(los)
env._G = env
local runtime = { tick = tick, s = s, str = str, iter = iter, floor = floor, every = interval, protect = protect }
-- What getmetatable("") gives: Luau's string metatable, read-only.
return env, runtime, sproxy, protect({ __index = sproxy })
)LUA";

// Turns the script's function, which takes the runtime first, into one that takes just the
// script's own arguments: a call f(1, 2) becomes inner(runtime, 1, 2). The runtime lives on as an
// upvalue, so scripts can't reach it by a global name. The text uses no globals itself, so it
// needs no environment of its own.
const char* const kBinder = "local inner, runtime = ... return function(...) return inner(runtime, ...) end";

// Reads the library from the running C function's first upvalue, so it works just for closures
// pushed with that pointer as upvalue 1. The pointer is a light userdata: Lua neither owns nor
// frees what it points to.
LuauLibrary* LibraryOf(lua_State* state)
{
    return static_cast<LuauLibrary*>(lua_touserdata(state, lua_upvalueindex(1)));
}

// Gives the prelude Luau's text for a number that LuaJIT's own tostring might write differently.
// The prelude sends whole numbers strictly between -1e14 and 1e14 to LuaJIT's quicker tostring, so
// 3 doesn't come here, while 0.5, 1e14 and NaN do (NaN % 1 == 0 is false).
int NumberText(lua_State* state)
{
    // The argument is checked before the string is built, so an argument error, which leaves this
    // function at once, has no string to skip over.
    const std::string text = LuauNumberText(luaL_checknumber(state, 1));
    // Lua copies the bytes, so the local string may go when the function returns.
    lua_pushlstring(state, text.data(), text.size());
    return 1;
}

// Hands one finished line to the host. The prelude's print has already joined the values, counting
// them with select so that nils keep their place: print(1, nil, "a") arrives as "1", "nil" and "a"
// with tabs between.
int PrintLine(lua_State* state)
{
    size_t size = 0;
    // The size is taken along with the text because a Lua string may hold zero bytes, which would
    // end a C string early.
    const char* text = luaL_checklstring(state, 1, &size);
    // With no print callback the line is dropped, since calling an empty std::function would
    // throw. The view points into Lua's own string, which argument 1 keeps alive during the call;
    // a callback that wants the text later must copy it.
    if (LuauLibrary* library = LibraryOf(state); library && library->print)
        library->print(std::string_view(text, size));
    return 0;
}

// Asks the host whether the script may go on. It reports a stop as results instead of raising it,
// so that the prelude's tick can raise it with error(message, 2), which puts the position of
// tick's caller in the message. When the script may go on, tick returns the interval.
int Check(lua_State* state)
{
    LuauLibrary* library = LibraryOf(state);
    // The tests run left to right, so the callback is called only when there is one. Without a
    // library or a check the answer is true and the script has no time limit from here.
    const bool ok = !library || !library->check || library->check();
    lua_pushboolean(state, ok);
    if (ok)
        return 1;
    lua_pushlstring(state, library->stopMessage.data(), library->stopMessage.size());
    // Two results for a stop and one otherwise, to match the prelude's "local ok, message =
    // checkc()", where the message is nil when all is well.
    return 2;
}

// Lets the prelude's pcall and xpcall tell a stop from an ordinary error; they ask only after the
// protected call has failed. While stopped, an error ending in the stop message, such as "t:3: the
// script ran too long", is raised again unchanged and keeps its position. Another error, such as
// "t:5: boom", is replaced by the stop message, so a script can't hide the stop behind an error of
// its own.
int Stopped(lua_State* state)
{
    // The stop message while the running code has been told to stop, else nil.
    LuauLibrary* library = LibraryOf(state);
    // No library or an empty callback counts as not stopped, so pcall then hands errors back as
    // usual.
    if (library && library->stopped && library->stopped())
        lua_pushlstring(state, library->stopMessage.data(), library->stopMessage.size());
    else
        lua_pushnil(state);
    // One value is pushed on either path, so the count is 1 for nil too.
    return 1;
}

// Lets the prelude test the C stack before it enters a C function that may call back into Lua:
// tostring on a table, table.sort, and resuming a coroutine directly or through wrap. It has to be
// called before the nested call, as each level of such recursion adds C frames.
int CStack(lua_State* state)
{
    // When the bound is passed this raises a Lua error and doesn't come back.
    CheckCStack(state, LibraryOf(state));
    return 0;
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. In Lua, floor(x + 0.5) would give
// -2 for the latter, and would give 1 for the largest double below 0.5, because the addition
// itself rounds up.
int Round(lua_State* state)
{
    lua_pushnumber(state, std::round(luaL_checknumber(state, 1)));
    return 1;
}

// The registry is one table shared by all C code in the state, so the key carries a prefix to keep
// clear of other users' keys.
const char* const kPreludeKey = "qm.luau.prelude";

// Pushes the prelude's function, compiled once per state and kept in its registry.
bool PushPrelude(lua_State* state, std::string& error)
{
    // Pushes nil the first time, which is popped below before the prelude is compiled.
    lua_getfield(state, LUA_REGISTRYINDEX, kPreludeKey);
    if (lua_isfunction(state, -1))
        return true;
    lua_pop(state, 1);
    // Taking the length with strlen works because the Lua text holds no zero byte: the raw literal
    // leaves escapes such as \1 for Lua to read, and the utf8 pattern writes the zero byte as %z.
    // The "=" makes Lua show the chunk name as it stands in messages.
    if (luaL_loadbuffer(state, kPrelude, std::strlen(kPrelude), "=luau library") != 0) {
        // The message is copied out before the pop, as Lua may free the string once it is off the
        // stack.
        error = lua_tostring(state, -1);
        lua_pop(state, 1);
        return false;
    }
    // lua_setfield pops the value it stores, so a copy is stored and the function itself stays on
    // the stack for the caller.
    lua_pushvalue(state, -1);
    lua_setfield(state, LUA_REGISTRYINDEX, kPreludeKey);
    return true;
}

// Pushes the prelude's two results: the environment and the runtime. Strings' methods
// become this environment's string library.
bool RunPrelude(lua_State* state, LuauLibrary& library, std::string& error)
{
    // The function must lie beneath its arguments, so it is pushed first. When this fails nothing
    // has been left on the stack.
    if (!PushPrelude(state, error))
        return false;
    // From here the pushes must follow the order of the names on the prelude's first line, which
    // takes them from "...". A swapped pair would still load, but would bind the wrong function to
    // a name.
    lua_pushcfunction(state, NumberText);
    lua_pushlightuserdata(state, &library);
    lua_pushcclosure(state, PrintLine, 1);
    lua_pushlightuserdata(state, &library);
    lua_pushcclosure(state, Check, 1);
    lua_pushcfunction(state, Round);
    // Zero or a negative interval becomes 1. The prelude passes the number on as the runtime's
    // "every" and as tick's result, so both are at least 1.
    lua_pushinteger(state, library.tickInterval > 0 ? library.tickInterval : 1);
    // Fills four places in the argument list: find, match, gmatch and gsub, in that order.
    PushPatternFunctions(state, &library);
    lua_pushlightuserdata(state, &library);
    lua_pushcclosure(state, Stopped, 1);
    lua_pushlightuserdata(state, &library);
    lua_pushcclosure(state, CStack, 1);
    // The 11 arguments are four functions (number text, print, check, round), the interval, four
    // pattern functions, then the stop and C stack functions. The four results are the
    // environment, the runtime, the string library's proxy and the metatable scripts see. Adding
    // an argument or a result means changing these counts together with the Lua text.
    if (lua_pcall(state, 11, 4, 0) != 0) {
        // An error value needn't be a string, and lua_tostring gives null for a table or nil,
        // which std::string can't take; hence the fixed text.
        error = lua_isstring(state, -1) ? lua_tostring(state, -1) : "the library failed";
        lua_pop(state, 1);
        return false;
    }
    // Strings' methods are the environment's string library, and getmetatable("") is a
    // read-only copy of their metatable, so no script changes what the next one meets.
    lua_pushliteral(state, "");
    // Pushes nothing when strings have no metatable in this state; the block is then skipped and
    // the pops after it still balance.
    if (lua_getmetatable(state, -1)) {
        // From the top down the stack now holds the real metatable, "", the metatable scripts see
        // and the string library, so the library is at -4.
        lua_pushvalue(state, -4); // the string library
        lua_setfield(state, -2, "__index");
        // lua_setfield popped the library, so the real metatable is on top again and the one
        // scripts see is at -3.
        lua_pushvalue(state, -3); // the metatable scripts see
        // With __metatable set, getmetatable("") returns this value instead of the real metatable.
        lua_setfield(state, -2, "__metatable");
        lua_pop(state, 1);
    }
    // Leaves the environment with the runtime above it, the order both callers count on.
    lua_pop(state, 3); // "", the metatable scripts see, the string library
    if (library.extend) {
        // The top is noted as an absolute index, so the two positions given to the callback stay
        // right while it pushes values of its own.
        const int top = lua_gettop(state);
        library.extend(state, top - 1, top);
        // Drops what the callback left above the runtime.
        lua_settop(state, top);
    }
    return true;
}

}

// Measures how far the C stack has moved since the host noted stackBase, and raises a Lua error
// beyond the limit. It is meant to be called from inside a protected call, as luaL_error jumps out
// to the nearest one.
void CheckCStack(lua_State* state, const LuauLibrary* library)
{
    // A null base means no bound, so a host that doesn't set it gets no check at all.
    if (!library || !library->stackBase)
        return;
    const auto base = reinterpret_cast<std::uintptr_t>(library->stackBase);
    // The address of the current frame stands for the present depth of the C stack.
    const auto at = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    // The smaller address is taken from the larger, so the unsigned result doesn't wrap and the
    // direction in which the stack grows doesn't matter: a base of 0x7000 and a frame at 0x5000
    // give 0x2000, or 8192 bytes.
    const std::uintptr_t used = at < base ? base - at : at - base;
    // Use equal to the limit still passes. With the default of 1048576 bytes, the error comes from
    // 1048577 on.
    if (used > library->stackLimit)
        luaL_error(state, "C stack overflow");
}

// Runs the prelude for its environment alone and leaves exactly one value on the stack, whether or
// not that works.
void PushLuauEnvironment(lua_State* state, LuauLibrary& library)
{
    std::string error;
    if (!RunPrelude(state, library, error)) {
        // There is no error result to give the caller, so a failed prelude yields an empty table.
        // RunPrelude has left nothing behind, so the stack still grows by one.
        lua_newtable(state);
        return;
    }
    lua_pop(state, 1); // the runtime
}

// Loads with default translation options; LoadLuauWith does the work and sets the error.
bool LoadLuau(lua_State* state, std::string_view script, const std::string& chunkName, LuauLibrary& library,
    std::string& error)
{
    return LoadLuauWith(state, script, chunkName, library, TranslateOptions {}, error);
}

// Works with a fixed layout above the starting top: the environment at top + 1, the runtime at top
// + 2, and the function being prepared from top + 3. A failure after the prelude has run cuts the
// stack back to the starting top, so the caller finds nothing pushed.
bool LoadLuauWith(lua_State* state, std::string_view script, const std::string& chunkName, LuauLibrary& library,
    const TranslateOptions& options, std::string& error)
{
    // Translation touches no Lua state, so it comes first: a script that doesn't translate costs
    // no environment and needs no stack cleanup.
    Translation translation = TranslateToLua(script, options);
    if (!translation.errors.empty()) {
        const TranslateError& first = translation.errors[0];
        error = chunkName + ":" + std::to_string(first.line + 1) + ": " + first.message;
        return false;
    }
    const int top = lua_gettop(state);
    if (!RunPrelude(state, library, error))
        return false;
    // The "=" makes Lua print the name as given, so its own errors begin "t:3:" like the
    // translator's, instead of with [string "t"].
    const std::string name = "=" + chunkName;
    if (luaL_loadbuffer(state, translation.lua.data(), translation.lua.size(), name.c_str()) != 0) {
        // The text is copied into the caller's string before the stack is cut, since the message
        // lives on that stack.
        error = lua_tostring(state, -1);
        lua_settop(state, top);
        return false;
    }
    // chunk: its environment is the script's, so the function it returns has it too.
    lua_pushvalue(state, top + 1);
    // Pops the copied environment and sets it on the chunk. This must come before the chunk runs:
    // in Lua 5.1 a function takes its environment from its creator at the moment it is created, so
    // setting it later wouldn't reach the returned function.
    lua_setfenv(state, -2);
    // Runs the chunk for its single result, the function that takes the runtime as its first
    // argument.
    if (lua_pcall(state, 0, 1, 0) != 0) {
        error = lua_tostring(state, -1);
        lua_settop(state, top);
        return false;
    }
    // Bind the runtime: binder(inner, runtime).
    if (luaL_loadbuffer(state, kBinder, std::strlen(kBinder), "=luau binder") != 0) {
        error = lua_tostring(state, -1);
        lua_settop(state, top);
        return false;
    }
    // Slides the binder beneath the function, because lua_pcall wants the callee below its
    // arguments.
    lua_insert(state, -2);         // binder, inner
    // The runtime is copied from its fixed place as the binder's second argument.
    lua_pushvalue(state, top + 2); // the runtime
    // Runs just the binder, which returns the closure; the script's function isn't called here.
    if (lua_pcall(state, 2, 1, 0) != 0) {
        error = lua_tostring(state, -1);
        lua_settop(state, top);
        return false;
    }
    // Pops the bound function into the environment's slot. The environment stays alive, as the
    // script's function refers to it.
    lua_replace(state, top + 1); // the bound function where the environment was
    // Drops the runtime's slot, so the caller sees one new value; the closure still holds the
    // runtime as an upvalue.
    lua_settop(state, top + 1);
    return true;
}

// Loads the script and calls it at once under lua_pcall, leaving the stack as it found it on
// success and on failure.
bool RunLuau(lua_State* state, std::string_view script, const std::string& chunkName, LuauLibrary& library,
    std::string& error)
{
    if (!LoadLuau(state, script, chunkName, library, error))
        return false;
    // Asks for no results, so whatever the script returns is dropped.
    if (lua_pcall(state, 0, 0, 0) != 0) {
        // A script may raise a value that isn't text, as error({}) does; the caller then gets the
        // plain word "error". Numbers pass lua_isstring and are turned into text.
        error = lua_isstring(state, -1) ? lua_tostring(state, -1) : "error";
        lua_pop(state, 1);
        return false;
    }
    return true;
}

}
