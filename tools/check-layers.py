#!/usr/bin/env python3
"""Checks that the source tree keeps its layering; prints each offending include and exits 1.

  engine/   includes no Lua header, nothing of binding/ and nothing of the client folders; its
            sub-folders stand in one order too (VASKOR_ENGINE_FOLDERS: core at the bottom), and one
            includes only itself and the sub-folders before it;
  binding/  includes nothing of the client folders;
  client    the client folders stand in one order, bottom to top (VASKOR_CLIENT_FOLDERS in the root
            CMakeLists.txt, which builds each folder against only those below it): a folder includes
            only itself and the folders before it;
  client    behaviour files (every file of the client folders except the *Lua.cpp / *Lua.h glue)
            reach no Lua header, neither directly nor through the project headers they include;
            binding/ headers that are themselves free of Lua (such as LuaCallback.h) are fine;
  and no layer below them includes content/, devserver/ or app/.

Usage: check-layers.py [repository root]   (default: the folder above this script)
"""
import os
import re
import sys

ORDER_LINE = r"^\s*set\(\s*{}\s+([^)]*)\)"
UPPER = {"content", "devserver", "app"}  # layers above the client; nothing below may reach them
LUA_HEADERS = {"lua.h", "lauxlib.h", "lualib.h", "luajit.h", "lua.hpp", "luaconf.h"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def is_lua_header(name):
    parts = name.replace("\\", "/").split("/")
    return parts[-1] in LUA_HEADERS or parts[0].startswith("luajit") or parts[0].startswith("lua5")


def is_glue(path):
    base = os.path.splitext(os.path.basename(path))[0]
    return base.endswith("Lua")


class Tree:
    def __init__(self, root):
        self.root = root
        self.src = os.path.join(root, "src")
        self.includes = {}  # file (relative to src) -> [(line number, text, name, resolved or None)]

    def layer(self, rel):
        return rel.split("/", 1)[0]

    def resolve(self, including, bracket, name):
        """The project file (relative to src) an include names, or None for a system header."""
        candidates = []
        if bracket == '"':
            candidates.append(os.path.join(os.path.dirname(including), name))
        candidates.append(name)
        for c in candidates:
            path = os.path.normpath(os.path.join(self.src, c))
            if path.startswith(self.src + os.sep) and os.path.isfile(path):
                return os.path.relpath(path, self.src).replace(os.sep, "/")
        return None

    def parse(self, rel):
        if rel not in self.includes:
            found = []
            with open(os.path.join(self.src, rel), encoding="utf-8", errors="replace") as f:
                for number, text in enumerate(f, 1):
                    m = INCLUDE.match(text)
                    if m:
                        found.append((number, text.strip(), m.group(2), self.resolve(rel, m.group(1), m.group(2))))
            self.includes[rel] = found
        return self.includes[rel]

    def target_layer(self, name, resolved):
        """The top folder an include reaches: that of the file found, else its first path part."""
        if resolved:
            return self.layer(resolved)
        first = name.replace("\\", "/").split("/", 1)
        return first[0] if len(first) > 1 else None

    def lua_chain(self, rel, seen=None):
        """A list of includes leading from `rel` to a Lua header, or None."""
        seen = set() if seen is None else seen
        if rel in seen:
            return None
        seen.add(rel)
        for number, text, name, resolved in self.parse(rel):
            if is_lua_header(name) and not resolved:
                return [(rel, number, text)]
            if resolved:
                chain = self.lua_chain(resolved, seen)
                if chain:
                    return [(rel, number, text)] + chain
        return None

    def files(self):
        for dirpath, _, names in os.walk(self.src):
            for n in sorted(names):
                if n.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, n), self.src).replace(os.sep, "/")


def declared_order(root, variable):
    """A list of folders, bottom to top, as the build declares it in the root CMakeLists.txt."""
    try:
        with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
            m = re.search(ORDER_LINE.format(variable), f.read(), re.MULTILINE)
    except OSError:
        m = None
    if not m:
        raise SystemExit(f"check-layers: no set({variable} ...) in {root}/CMakeLists.txt")
    return m.group(1).split()


def check(root):
    tree = Tree(root)
    order = declared_order(root, "VASKOR_CLIENT_FOLDERS")
    CLIENT = set(order)
    rank = {folder: i for i, folder in enumerate(order)}
    engine_order = declared_order(root, "VASKOR_ENGINE_FOLDERS")
    engine_rank = {folder: i for i, folder in enumerate(engine_order)}

    def engine_part(rel):
        parts = rel.split("/")
        return parts[1] if len(parts) > 2 else None
    problems = []

    def report(rel, number, text, why):
        problems.append(f"src/{rel}:{number}: {text}\n    {why}")

    for rel in sorted(tree.files()):
        layer = tree.layer(rel)
        if layer == "engine" and engine_part(rel) and engine_part(rel) not in engine_rank:
            report(rel, 1, rel, f"engine/{engine_part(rel)}/ is not in VASKOR_ENGINE_FOLDERS: give it its place")
        if "/" in rel and layer not in CLIENT | UPPER | {"engine", "binding"}:
            report(rel, 1, rel, f"{layer}/ is not in VASKOR_CLIENT_FOLDERS: give it its place")
        if layer not in CLIENT and layer not in ("engine", "binding"):
            continue
        for number, text, name, resolved in tree.parse(rel):
            reached = tree.target_layer(name, resolved)
            lua = is_lua_header(name) and not resolved
            if layer == "engine":
                own, other = engine_part(rel), engine_part(resolved) if resolved else None
                if other and reached == "engine" and own in engine_rank and other in engine_rank \
                        and engine_rank[other] > engine_rank[own]:
                    report(rel, number, text, f"engine/{own}/ must not include engine/{other}/, a part above it "
                           f"(the order: {' < '.join(engine_order)})")
                if lua:
                    report(rel, number, text, "engine/ must not include a Lua header")
                elif reached == "binding":
                    report(rel, number, text, "engine/ must not include the binding layer")
                elif reached in CLIENT:
                    report(rel, number, text, f"engine/ must not include the client folder {reached}/")
            elif layer == "binding" and reached in CLIENT:
                report(rel, number, text, f"binding/ must not include the client folder {reached}/")
            elif layer in CLIENT and reached in CLIENT and rank[reached] > rank[layer]:
                report(rel, number, text, f"{layer}/ must not include {reached}/, a client folder above it "
                       f"(the order: {' < '.join(order)})")
            if reached in UPPER:
                report(rel, number, text, f"{layer}/ must not include {reached}/, a layer above it")
        if layer in CLIENT and not is_glue(rel):
            chain = tree.lua_chain(rel)
            if chain:
                first = chain[0]
                path = " -> ".join(f"src/{f}:{n}" for f, n, _ in chain)
                report(first[0], first[1], first[2],
                       "a client behaviour file must not reach a Lua header (keep Lua glue in a *Lua.cpp file "
                       f"beside the class): {path}: {chain[-1][2]}")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if not os.path.isdir(os.path.join(root, "src")):
        print(f"check-layers: no src/ folder under {root}", file=sys.stderr)
        return 2
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"check-layers: {len(problems)} layering violation(s)")
        return 1
    print("check-layers: layering is clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
