#!/usr/bin/python3
"""Prints a workbook as JSON, as openpyxl reads it: the sheets in order, each with its name,
its size and every non-empty cell with its type, value and number format."""
import datetime
import json
import sys

import openpyxl


def cell_entry(cell):
    value = cell.value
    if isinstance(value, bool):
        kind = "bool"
    elif isinstance(value, (int, float)):
        kind = "number"
    elif isinstance(value, datetime.datetime):
        kind = "datetime"
        value = value.isoformat(sep=" ")
    else:
        kind = "text"
        value = str(value)
    return {"type": kind, "value": value, "format": cell.number_format}


def main():
    book = openpyxl.load_workbook(sys.argv[1], read_only=True)
    sheets = []
    for ws in book.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for cell in row:
                if cell.value is not None:
                    cells[cell.coordinate] = cell_entry(cell)
        # A sheet with no cells has no size in the streaming reader.
        rows = ws.max_row if cells else 0
        sheets.append({"name": ws.title, "rows": rows or 0, "columns": ws.max_column or 0,
                       "cells": cells})
    json.dump({"sheets": sheets}, sys.stdout)


if __name__ == "__main__":
    main()
