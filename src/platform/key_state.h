#pragma once
// Whether a key is held down right now while one of this program's windows has the focus.
// Asked from code that runs long on the UI thread (a script stopped with F6 or Esc), so it
// reads the keyboard itself instead of waiting for the window's events; any thread may ask.

namespace qm::platform {

// `key` is a key code as the window host uses them (GLFW_KEY_*). False when the key isn't
// held, when another program's window is in front, or when there is no display.
bool KeyDownHere(int key);

}
