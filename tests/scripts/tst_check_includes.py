#!/usr/bin/env python3
"""The include check passes on the tree as it is and fails, naming the line,
on each kind of wrong-way include planted into a copy of it."""
import pathlib
import shutil
import subprocess
import sys
import tempfile

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
script = root / "scripts" / "check-includes"


def run(source_root):
    return subprocess.run([sys.executable, str(script), str(source_root)], capture_output=True, text=True)


failures = []
clean = run(root / "src")
if clean.returncode != 0:
    failures.append("the tree itself fails:\n" + clean.stdout + clean.stderr)

# (file to plant into, include line, words the report must carry)
PLANTED = [
    ("shared/format/money_text.cpp", '#include "views/Home/order/sale_money.h"', "never includes views/"),
    ("API/pos.cpp", '#include "shared/localization/localization.h"', "API/ includes only"),
    ("platform/query.cpp", '#include "API/token.h"', "platform/ includes only"),
    ("views/Home/product/product_list_state.cpp", '#include "views/Home/order/sale_money.h"',
     "logic headers of folders to its left"),
    ("views/Home/dashboard/chart_models.cpp", '#include "views/Home/product/product_list_page.h"',
     "through the routes"),
    # A screen's service that would send past the token renewal.
    ("views/Home/settings/password_service.cpp", '#include "platform/http_client.h"', "raw requests"),
    ("shared/app/app_info.cpp", '#include "platform/http_client.h"', "raw requests"),
]
for relative, line, words in PLANTED:
    with tempfile.TemporaryDirectory() as scratch:
        copy = pathlib.Path(scratch) / "src"
        shutil.copytree(root / "src", copy)
        target = copy / relative
        text = target.read_text(encoding="utf-8")
        target.write_text(line + "\n" + text, encoding="utf-8")
        result = run(copy)
        expected = f"src/{relative}:1: {line}"
        if result.returncode != 1 or expected not in result.stdout or words not in result.stdout:
            failures.append(f"planted {line} in {relative}: rc={result.returncode}\n{result.stdout}{result.stderr}")

# The composition root may include screens.
with tempfile.TemporaryDirectory() as scratch:
    copy = pathlib.Path(scratch) / "src"
    shutil.copytree(root / "src", copy)
    wiring = copy / "shared/app/app_wiring.cpp"
    wiring.write_text('#include "views/Home/order/order_list_page.h"\n' + wiring.read_text(encoding="utf-8"))
    if run(copy).returncode != 0:
        failures.append("the composition root was refused")

# A helper defined again in a second file is refused, named with both files;
# a member function of another class under the same name is not.
with tempfile.TemporaryDirectory() as scratch:
    copy = pathlib.Path(scratch) / "src"
    shutil.copytree(root / "src", copy)
    helper = "namespace {\nQString plantedHelper(const Json &value)\n{\n    return json::textOf(value);\n}\n} // namespace\n"
    for relative in ("views/Home/product/product_record.cpp", "views/Home/order/order_service.cpp"):
        target = copy / relative
        target.write_text(target.read_text(encoding="utf-8") + helper, encoding="utf-8")
    members = "QString PlantedA::load() { return {}; }\n"
    (copy / "platform/query.cpp").write_text((copy / "platform/query.cpp").read_text(encoding="utf-8") + members)
    (copy / "platform/clock.cpp").write_text((copy / "platform/clock.cpp").read_text(encoding="utf-8")
                                             + members.replace("PlantedA", "PlantedB"))
    result = run(copy)
    expected = "plantedHelper: src/views/Home/order/order_service.cpp, src/views/Home/product/product_record.cpp"
    if result.returncode != 1 or expected not in result.stdout or "load" in result.stdout:
        failures.append(f"a helper defined twice: rc={result.returncode}\n{result.stdout}{result.stderr}")

if failures:
    print("\n\n".join(failures))
    sys.exit(1)
print("include check: clean tree passes, every planted include and doubled helper fails with its line")
