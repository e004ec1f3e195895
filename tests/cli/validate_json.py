#!/usr/bin/python3
"""Validates the tool's JSON output against docs/tolvan.schema.json.

Usage: validate_json.py SCHEMA DEFINITION FILE...
  DEFINITION  a name under $defs ("inspect", "batch_record"), or batch_log:
              a whole JSON log, its first line a batch_run and every other
              a batch_record
  FILE        one JSON document, or JSON lines when it ends in .jsonl
Exits 0 when every document is valid, 1 (with the errors) when one is not,
and 77 when python3-jsonschema is not installed. Run with Debian's
/usr/bin/python3, which has python3-jsonschema (scripts/install-deps.sh).
"""
import json
import sys

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed", file=sys.stderr)
    sys.exit(77)


def documents(path):
    with open(path, encoding="utf-8") as f:
        if path.endswith(".jsonl"):
            for number, line in enumerate(f, 1):
                yield f"{path}:{number}", number, json.loads(line)
        else:
            yield path, 1, json.load(f)


def main():
    schema_path, definition, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    def validator(name):
        # The named definition, with the whole schema's $defs beside it.
        target = {"$ref": f"#/$defs/{name}", "$defs": schema["$defs"]}
        return jsonschema.Draft202012Validator(target)

    if definition == "batch_log":
        first, others = validator("batch_run"), validator("batch_record")
    else:
        first = others = validator(definition)
    failed = False
    for path in files:
        for where, number, document in documents(path):
            check = first if number == 1 else others
            for error in check.iter_errors(document):
                failed = True
                location = "/".join(str(p) for p in error.absolute_path)
                print(f"{where}: {location}: {error.message}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
