#!/usr/bin/env python3
"""Runs the layering check on small made-up trees: each rule must catch its violation and pass clean code."""
import importlib.util
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("check_layers", os.path.join(HERE, "check-layers.py"))
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)


class LayeringTest(unittest.TestCase):
    ORDER = "settings assets scripting startup net map fog ui audio native effects client"
    ENGINE = "core input io ui bundle"

    def tree(self, files, order=ORDER, engine=ENGINE):
        root = tempfile.TemporaryDirectory()
        self.addCleanup(root.cleanup)
        if order is not None:
            with open(os.path.join(root.name, "CMakeLists.txt"), "w") as f:
                f.write(f"project(x)\nset(VASKOR_ENGINE_FOLDERS {engine})\nset(VASKOR_CLIENT_FOLDERS {order})\n")
        for rel, text in files.items():
            path = os.path.join(root.name, "src", rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        return check_layers.check(root.name)

    # Lua-free headers every case may use.
    BASE = {
        "engine/core/Object.h": "#pragma once\n#include <string>\n",
        "binding/LuaCallback.h": '#pragma once\n#include "engine/core/Object.h"\n',
        "binding/LuaState.h": "#pragma once\n#include <luajit-2.1/lua.hpp>\n",
    }

    def test_clean_tree_passes(self):
        files = dict(self.BASE)
        files.update({
            "engine/ui/Button.h": '#include "engine/core/Object.h"\n#include "Image.h"\n',
            "engine/ui/Image.h": "#pragma once\n",
            "binding/LuaState.cpp": '#include "binding/LuaState.h"\n#include "engine/ui/Button.h"\n',
            "net/ByteBuffer.h": '#include "binding/LuaCallback.h"\n#include <vector>\n',
            "net/ByteBufferLua.cpp": '#include "net/ByteBuffer.h"\n#include "binding/LuaState.h"\n'
                                     '#include <luajit-2.1/lauxlib.h>\n',
            "ui/ViewLua.h": "#include <lua.hpp>\n",
            "content/Packer.cpp": '#include "net/ByteBuffer.h"\n#include "binding/LuaState.h"\n',
        })
        self.assertEqual(self.tree(files), [])

    def test_each_violation_is_reported_with_file_and_line(self):
        cases = [
            ("engine/core/A.cpp", "#include <string>\n#include <luajit-2.1/lua.hpp>\n", "src/engine/core/A.cpp:2:"),
            ("engine/core/B.cpp", '#include "lua.h"\n', "Lua header"),
            ("engine/core/C.cpp", "  #  include <lauxlib.h>\n", "Lua header"),
            ("engine/core/D.cpp", '#include "binding/LuaCallback.h"\n', "binding layer"),
            ("engine/ui/E.cpp", '#include "../../binding/LuaCallback.h"\n', "binding layer"),
            ("engine/core/F.cpp", '#include "net/ByteBuffer.h"\n', "client folder net/"),
            ("binding/G.cpp", '#include "ui/RichText.h"\n', "client folder ui/"),
            ("net/H.cpp", "#include <luajit-2.1/lua.hpp>\n", "src/net/H.cpp:1:"),
            ("fog/I.h", '#include "binding/LuaState.h"\n', "src/fog/I.h:1: "),
            ("ui/J.cpp", '#include "ui/ViewLua.h"\n', "src/ui/ViewLua.h:1"),  # through a glue header
            ("audio/K.cpp", '#include "binding/modules/Deep.h"\n', "lua5.1/lua.h"),  # two steps deep
            ("native/Lua.cpp.bak.cpp", "#include <lualib.h>\n", "Lua header"),
            ("startup/L.cpp", '#include "content/Packer.h"\n', "layer above it"),
            ("binding/M.cpp", '#include "app/Main.h"\n', "layer above it"),
            ("net/N.cpp", '#include "ui/RichText.h"\n', "net/ must not include ui/, a client folder above it"),
            ("settings/O.h", '#include "../startup/P.h"\n', "settings/ must not include startup/"),
            ("engine/core/Q.cpp", '#include "engine/io/Files.h"\n', "engine/core/ must not include engine/io/"),
            ("engine/render/R.h", "#pragma once\n", "engine/render/ is not in VASKOR_ENGINE_FOLDERS"),
            ("mystery/S.h", "#pragma once\n", "mystery/ is not in VASKOR_CLIENT_FOLDERS"),
        ]
        for rel, text, expected in cases:
            with self.subTest(rel=rel):
                files = dict(self.BASE)
                files.update({
                    "net/ByteBuffer.h": "#pragma once\n", "ui/RichText.h": "#pragma once\n",
                    "ui/ViewLua.h": "#include <lua.hpp>\n",
                    "binding/modules/Deep.h": '#include "binding/modules/Deeper.h"\n',
                    "binding/modules/Deeper.h": "#include <lua5.1/lua.h>\n",
                    "content/Packer.h": "#pragma once\n", "app/Main.h": "#pragma once\n",
                    "startup/P.h": "#pragma once\n", "engine/io/Files.h": "#pragma once\n",
                    rel: text,
                })
                problems = self.tree(files)
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(expected, problems[0])

    def test_folders_include_downwards_only(self):
        files = dict(self.BASE)
        files.update({
            "settings/AppConst.h": "#pragma once\n",
            "net/Socket.h": '#include "settings/AppConst.h"\n#include "net/Frame.h"\n',
            "net/Frame.h": "#pragma once\n",
            "client/App.cpp": '#include "net/Socket.h"\n',
        })
        self.assertEqual(self.tree(files), [])
        # The same tree under another order: now settings/ sits above net/.
        problems = self.tree(files, order="net settings client")
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("src/net/Socket.h:1:", problems[0])

    def test_a_build_without_the_order_is_an_error(self):
        with self.assertRaises(SystemExit):
            self.tree(dict(self.BASE), order=None)


if __name__ == "__main__":
    unittest.main(verbosity=1)
