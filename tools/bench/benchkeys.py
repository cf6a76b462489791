"""The "key value" lines the benchmark programs print, read back as a dict (numbers as floats)."""


def keyvalues(text):
    values = {}
    for line in text.splitlines():
        parts = line.split(None, 1)
        if len(parts) == 2:
            try:
                values[parts[0]] = float(parts[1])
            except ValueError:
                values[parts[0]] = parts[1]
    return values
