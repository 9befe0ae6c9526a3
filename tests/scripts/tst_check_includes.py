#!/usr/bin/env python3
"""The include check passes on the tree as it is and fails, naming the line,
on each kind of wrong-way include planted into a copy of it; and a logic file
that includes a widget header does not compile with the logic library's flags.

Usage: tst_check_includes.py REPOSITORY [BUILD_DIR]   (the build step needs
BUILD_DIR/compile_commands.json)."""
import json
import os
import pathlib
import shlex
import shutil
import subprocess
import sys
import tempfile

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
build = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None
script = root / "scripts" / "check-includes"


def run(source_root):
    return subprocess.run([sys.executable, str(script), str(source_root)], capture_output=True, text=True)


failures = []
clean = run(root / "src")
if clean.returncode != 0:
    failures.append("the tree itself fails:\n" + clean.stdout + clean.stderr)

ORDER = "views/Home/order"
# (file to plant into, include line, words the report must carry)
PLANTED = [
    ("shared/format/money_text.cpp", f'#include "{ORDER}/sale/sale_money.h"', "never includes views/"),
    ("API/pos.cpp", '#include "shared/localization/localization.h"', "API/ includes only"),
    ("platform/query.cpp", '#include "API/token.h"', "platform/ includes only"),
    ("views/Home/product/product_list_state.cpp", f'#include "{ORDER}/sale/sale_money.h"',
     "logic headers of folders to its left"),
    ("views/Home/dashboard/chart_models.cpp", '#include "views/Home/product/product_list_page.h"',
     "through the routes"),
    # A screen's service that would send past the token renewal.
    ("views/Home/settings/password_service.cpp", '#include "platform/http_client.h"', "raw requests"),
    ("shared/app/app_info.cpp", '#include "platform/http_client.h"', "raw requests"),
    # Rooms of the order folder: pages meet through the routes; tickets lowest;
    # the sale reads the history and the held tickets, never the other way.
    (f"{ORDER}/history/order_list_page.cpp", f'#include "{ORDER}/sale/order_new_page.h"', "another room's screens"),
    (f"{ORDER}/history/order_list_state.cpp", f'#include "{ORDER}/sale/sale_money.h"', "order/history includes"),
    (f"{ORDER}/held/held_ticket_store.cpp", f'#include "{ORDER}/sale/sale_money.h"', "order/held includes"),
    (f"{ORDER}/tickets/print_layout_parts.cpp", f'#include "{ORDER}/held/held_ticket.h"', "order/tickets includes"),
    (f"{ORDER}/order_http.cpp", f'#include "{ORDER}/history/order_history_repository.h"', "order/'s own files"),
    # Includes spelled relative to the file or in angle brackets reach the same rules.
    (f"{ORDER}/history/history_service.cpp", '#include "../sale/order_service.h"', "order/history includes"),
    ("views/Home/product/product_list_state.cpp", '#include "../order/sale/sale_money.h"',
     "logic headers of folders to its left"),
    (f"{ORDER}/tickets/order_line_helper.cpp", f'#include <{ORDER}/history/order_card_logic.h>', "order/tickets includes"),
    ("shared/format/formatters.cpp", '#include <views/Home/product/product_record.h>', "never includes views/"),
    # Screens whatever their names: a popup, a drawer, a header of dialogs, and
    # a widget whose name says nothing.
    ("views/Home/dashboard/chart_models.cpp", f'#include "{ORDER}/sale/product_selection_popup.h"', "through the routes"),
    (f"{ORDER}/sale/order_service.cpp", f'#include "{ORDER}/history/history_search_drawer.h"', "another room's screens"),
    ("views/Home/report/close_cash_start.cpp", f'#include "{ORDER}/sale/sale_completion_dialogs.h"', "through the routes"),
    (f"{ORDER}/history/order_list_state.cpp", f'#include "{ORDER}/sale/shimmer_field.h"', "another room's screens"),
]
# Includes the rules allow: the composition root's screens, the sale reading
# the history's store in angle brackets, and a screen's arguments from a room
# that opens it.
ACCEPTED = [
    ("shared/app/app_wiring.cpp", f'#include "{ORDER}/history/order_list_page.h"'),
    (f"{ORDER}/sale/sale_prefill.cpp", f'#include <{ORDER}/history/order_history_repository.h>'),
    (f"{ORDER}/sale/sale_money.cpp", '#include "../../../../shared/format/money_text.h"'),
    (f"{ORDER}/history/order_detail_logic.cpp", f'#include "{ORDER}/sale/order_new_page_args.h"'),
]

with tempfile.TemporaryDirectory() as scratch:
    copy = pathlib.Path(scratch) / "src"
    shutil.copytree(root / "src", copy)

    def planted(relative, line):
        target = copy / relative
        text = target.read_text(encoding="utf-8")
        target.write_text(line + "\n" + text, encoding="utf-8")
        try:
            return run(copy)
        finally:
            target.write_text(text, encoding="utf-8")

    for relative, line, words in PLANTED:
        result = planted(relative, line)
        expected = f"src/{relative}:1: {line}"
        if result.returncode != 1 or expected not in result.stdout or words not in result.stdout:
            failures.append(f"planted {line} in {relative}: rc={result.returncode}\n{result.stdout}{result.stderr}")
    for relative, line in ACCEPTED:
        result = planted(relative, line)
        if result.returncode != 0:
            failures.append(f"refused {line} in {relative}:\n{result.stdout}{result.stderr}")


def logic_compile_command():
    """The compiler and flags of one logic file, as the build runs them."""
    entries = json.loads((build / "compile_commands.json").read_text(encoding="utf-8"))
    # A unity build lists the library's batches in place of its files; a
    # batch has the same flags.
    def is_logic(entry):
        return entry["file"].endswith("src/shared/format/money_text.cpp") or (
            "/quenfold_logic.dir/Unity/" in entry["file"])
    for entry in sorted(entries, key=lambda e: not e["file"].endswith("money_text.cpp")):
        if is_logic(entry):
            words = entry.get("arguments") or shlex.split(entry["command"])
            if os.path.basename(words[0]) == "ccache":
                words = words[1:]
            flags = []
            skip = False
            for word in words[1:]:
                if skip:
                    skip = False
                elif word in ("-o", "-c"):
                    skip = True
                else:
                    flags.append(word)
            return words[0], flags, entry["directory"]
    return None


# The compile fence: a logic file with a widget header fails to compile with
# the logic library's flags, spelled either way; a Qt Core header compiles.
if build is not None:
    command = logic_compile_command()
    if command is None:
        failures.append(f"no logic file in {build}/compile_commands.json")
    else:
        compiler, flags, directory = command
        logic_file = (root / "src/shared/format/money_text.cpp").read_text(encoding="utf-8")
        with tempfile.TemporaryDirectory() as scratch:
            def compiles(first_line):
                probe = pathlib.Path(scratch) / "money_text.cpp"
                probe.write_text(first_line + "\n" + logic_file, encoding="utf-8")
                return subprocess.run([compiler, *flags, "-fsyntax-only", "-Wfatal-errors", str(probe)],
                                      cwd=directory, capture_output=True, text=True)
            control = compiles("#include <QtCore/QString>")
            if control.returncode != 0:
                failures.append("a logic file with <QtCore/QString> does not compile:\n" + control.stderr)
            # (include, words of the refusal)
            for widget, words in (("#include <QtWidgets/QWidget>", "in the logic library"),
                                  ("#include <QtWidgets/QtWidgets>", "in the logic library"),
                                  ("#include <QtCharts/QChartView>", "in the logic library"),
                                  ("#include <QWidget>", "QWidget")):
                result = compiles(widget)
                if result.returncode == 0 or words not in result.stderr:
                    failures.append(f"a logic file with {widget} is not refused with the logic library's flags:\n"
                                    + result.stderr)

# A helper defined again in a second file is refused, named with both files;
# a member function of another class under the same name is not.
with tempfile.TemporaryDirectory() as scratch:
    copy = pathlib.Path(scratch) / "src"
    shutil.copytree(root / "src", copy)
    helper = "namespace {\nQString plantedHelper(const Json &value)\n{\n    return json::textOf(value);\n}\n} // namespace\n"
    for relative in ("views/Home/product/product_record.cpp", "views/Home/order/sale/order_service.cpp"):
        target = copy / relative
        target.write_text(target.read_text(encoding="utf-8") + helper, encoding="utf-8")
    members = "QString PlantedA::load() { return {}; }\n"
    (copy / "platform/query.cpp").write_text((copy / "platform/query.cpp").read_text(encoding="utf-8") + members)
    (copy / "platform/clock.cpp").write_text((copy / "platform/clock.cpp").read_text(encoding="utf-8")
                                             + members.replace("PlantedA", "PlantedB"))
    result = run(copy)
    expected = "plantedHelper: src/views/Home/order/sale/order_service.cpp, src/views/Home/product/product_record.cpp"
    if result.returncode != 1 or expected not in result.stdout or "load" in result.stdout:
        failures.append(f"a helper defined twice: rc={result.returncode}\n{result.stdout}{result.stderr}")

if failures:
    print("\n\n".join(failures))
    sys.exit(1)
print("include check: clean tree passes, every planted include and doubled helper fails with its line; logic refuses widget headers")
