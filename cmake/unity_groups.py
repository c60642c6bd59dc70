#!/usr/bin/env python3
"""Sorts a target's source files into batches that are compiled as one file each.

Usage: unity_groups.py SIZE ROOT --target NAME SOURCE... [--target NAME SOURCE...]...
Writes "<target>\t<batch>\t<source>" for each source put in a batch; a source it leaves out is
compiled on its own. ROOT is the source tree: included headers are looked for beside the file
that includes them and in ROOT/src and ROOT/tests.

Files compiled together share one scope, so a file's own helpers (what it defines in an unnamed
namespace, or static) must not have the name of anything another file of the batch sees, what
that file or any header it includes defines, nor the other way round: the two would be a
compile error at best and, with different parameter types, one file calling the other's helper
at worst. A using-directive in one file reaches every file after it: a file goes into a batch
only with the batch's directives, and one with more of its own only as the batch's last. Files
that include X11's headers, whose macros take common words, go only with each other. A file that defines a macro is compiled on its own. Names are read
from the lines at namespace scope that begin at the first column (namespaces aren't indented
here), with comments and literals taken out first: definitions of functions, types and
variables, aliases and using-declarations; two files may make the same alias or
using-declaration alike, as the language allows.
"""

import glob
import os
import re
import sys

KEYWORDS = {
    "if", "for", "while", "switch", "return", "sizeof", "alignof", "decltype", "static_assert",
    "namespace", "template", "typename", "operator", "noexcept", "requires", "catch", "throw",
    "extern", "default", "delete", "new", "case", "do", "else", "goto", "explicit", "const",
    "constexpr", "static", "inline", "friend", "virtual", "volatile", "auto", "void", "int",
    "bool", "char", "double", "float", "long", "short", "unsigned", "signed", "struct", "class",
    "enum", "union", "public", "private", "protected", "typedef", "using", "thread_local",
}


RAW_STRING = re.compile(r'R"([^()\\ ]{0,16})\(')


def strip(text):
    """The text without comments, string and character literals (each literal left as "")."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and i + 1 < n and text[i + 1] == "/":
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif c == "/" and i + 1 < n and text[i + 1] == "*":
            j = text.find("*/", i + 2)
            # Keep the comment's line breaks, so that lines stay lines.
            out.append("\n" * text.count("\n", i, n if j < 0 else j))
            i = n if j < 0 else j + 2
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = RAW_STRING.match(text, i)
            if not m:
                out.append(c)
                i += 1
                continue
            end = ")" + m.group(1) + '"'
            j = text.find(end, m.end())
            out.append('""' + "\n" * text.count("\n", i, n if j < 0 else j))
            i = n if j < 0 else j + len(end)
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append('""')
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


FUNCTION = re.compile(r"^(?:template\s*<[^;{]*>\s*)?[\w:<>,\s\*&\[\]]*?(?<![:\.\w~])(\w+)\s*\(")
TYPE = re.compile(r"^(?:template\s*<[^;{]*>\s*)?(?:struct|class|union|enum(?:\s+class|\s+struct)?)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)")
ALIAS = re.compile(r"^(?:template\s*<[^;{]*>\s*)?using\s+(\w+)\s*=(.*)$")
NAMESPACE_ALIAS = re.compile(r"^namespace\s+(\w+)\s*=(.*)$")
USING_DECLARATION = re.compile(r"^using\s+((?:typename\s+)?[\w:]+::(\w+))\s*;")
USING_DIRECTIVE = re.compile(r"^using\s+namespace\s+([\w:]+)\s*;")
VARIABLE = re.compile(r"^(?:(?:static|inline|constexpr|const|thread_local|extern)\s+)*[\w:<>,\s\*&]+?(?<![:\.\w])(\w+)\s*(?:\[[^\]]*\]\s*)*(?:=|\{|;|$)")
MACRO = re.compile(r"^#\s*define\s+(\w+)")


OPENS_NAMESPACE = re.compile(r"(?:^|[;{}]\s*)(?:inline\s+)?namespace(\s+[\w:]+)?\s*$|extern\s*\"\"\s*$")


def file_names(path, source=None):
    """(internal, named, declarations, directives, alone) of one file: the names it defines at
    namespace scope that only it can see (in an unnamed namespace, or static), all the names it
    defines at namespace scope, the alias-like
    declarations it makes by name with their text, its using-directives, and whether it must
    be compiled on its own. For a header, every name it defines at namespace scope is taken."""
    if source is None:
        with open(path, encoding="utf-8", errors="replace") as f:
            source = f.read()
    text = strip(source)
    header = path.endswith(".h")
    internal, named, declarations, directives = set(), set(), {}, set()
    alone = False
    blocks = []  # one per open brace: "unnamed", "namespace" or "other"
    for line in text.split("\n"):
        at_namespace_scope = all(block != "other" for block in blocks)
        unnamed = "unnamed" in blocks
        # The blocks this line opens and closes.
        for at, c in enumerate(line):
            if c == "{":
                m = OPENS_NAMESPACE.search(line[:at])
                if m and line[:at].rstrip().endswith("namespace"):
                    blocks.append("unnamed")
                else:
                    blocks.append("namespace" if m else "other")
            elif c == "}" and blocks:
                blocks.pop()
        if not at_namespace_scope or not line or line[0].isspace() or line[0] in "{}":
            continue
        line = line.rstrip()
        if MACRO.match(line):
            alone = not header
            continue
        if line.startswith("#"):
            continue
        m = USING_DIRECTIVE.match(line)
        if m:
            directives.add(m.group(1))
            continue
        m = USING_DECLARATION.match(line)
        if m:
            declarations.setdefault(m.group(2), set()).add("using " + m.group(1))
            continue
        m = ALIAS.match(line) or NAMESPACE_ALIAS.match(line)
        if m:
            declarations.setdefault(m.group(1), set()).add(re.sub(r"\s+", " ", line))
            continue
        if line.startswith("namespace") or line.startswith("extern \"\""):
            continue
        seen_alone = header or unnamed or line.startswith("static ")
        m = TYPE.match(line)
        name = None
        if m:
            name = m.group(1)
        else:
            m = FUNCTION.match(line)
            if m:
                # A macro's use at file level (TEST_F, INSTANTIATE_TEST_SUITE_P): its names are
                # the program's already.
                if not re.fullmatch(r"[A-Z0-9_]+", m.group(1)):
                    name = m.group(1)
            else:
                m = VARIABLE.match(line)
                if m:
                    name = m.group(1)
        if name and name not in KEYWORDS:
            named.add(name)
            if seen_alone:
                internal.add(name)
    return internal, named, declarations, frozenset(directives), alone


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
# System headers whose macros take common words (X11's None, Status, Bool): a file that
# includes one is batched only with others that do.
MACRO_HEADER = re.compile(r'^\s*#\s*include\s*<X11/', re.M)


class Tree:
    """What the files of the source tree define and include, read once each."""

    def __init__(self, root):
        self.folders = [os.path.join(root, "src"), os.path.join(root, "tests")]
        self.files = {}
        self.closures = {}

    def read(self, path):
        if path not in self.files:
            with open(path, encoding="utf-8", errors="replace") as f:
                source = f.read()
            internal, named, declarations, directives, alone = file_names(path, source)
            # X11's macros, as a name that every file including its headers sees.
            if MACRO_HEADER.search(source):
                named = named | {"<X11>"}
            includes = []
            for name in INCLUDE.findall(source):
                for folder in [os.path.dirname(path)] + self.folders:
                    candidate = os.path.normpath(os.path.join(folder, name))
                    if os.path.isfile(candidate):
                        includes.append(candidate)
                        break
            self.files[path] = (internal, named, declarations, directives, alone, includes)
        return self.files[path]

    def visible(self, path):
        """Every name the file and the headers it includes (through others too) define."""
        if path not in self.closures:
            self.closures[path] = set()  # an include cycle ends here
            names = set(self.read(path)[1])
            for header in self.read(path)[5]:
                names |= self.visible(header)
            self.closures[path] = names
        return self.closures[path]


def batches(size, paths, tree):
    """The batches of one target's files, each a list of two or more paths. A file's own
    helpers may not have the name of anything another file of its batch sees (what that file or
    a header it includes defines), in either direction: the helper would meet it."""
    groups = []  # [directives, X11, internal, visible, declarations, members, closed]
    for path in paths:
        internal, named, declarations, directives, alone, _ = tree.read(path)
        if alone:
            continue
        visible = tree.visible(path)
        x11 = "<X11>" in visible
        for group in groups:
            key, macros, helpers, seen, declared, members, closed = group
            if closed or macros != x11 or len(members) >= size:
                continue
            # A file with directives of its own beyond the batch's goes last, where they reach
            # no other file.
            if not directives >= key:
                continue
            if helpers & visible or internal & seen:
                continue
            if seen & declarations.keys() or visible & declared.keys():
                continue
            if any(declared.get(name, texts) != texts for name, texts in declarations.items()):
                continue
            helpers |= internal
            seen |= visible
            declared.update(declarations)
            members.append(path)
            group[6] = directives != key
            break
        else:
            groups.append([directives, x11, set(internal), set(visible), dict(declarations), [path], False])
    return [group[5] for group in groups if len(group[5]) > 1]


def main():
    size = int(sys.argv[1])
    tree = Tree(sys.argv[2])
    targets = {}
    target = None
    arguments = iter(sys.argv[3:])
    for argument in arguments:
        if argument == "--target":
            target = next(arguments)
            targets[target] = []
        else:
            targets[target].append(argument)
    for target, paths in targets.items():
        for index, members in enumerate(batches(size, paths, tree)):
            for path in members:
                print(f"{target}\t{index}\t{path}")


if __name__ == "__main__":
    main()
