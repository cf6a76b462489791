"""What the benchmark scripts share: the "key value" lines the benchmark programs print, read
back as a dict (numbers as floats), and the silent stretches of a recorded tone."""
import array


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


def silent_gaps(raw, rate=44100, channels=2, window_ms=10, floor=300):
    """Silent stretches inside recorded sound: the number of 10 ms windows between the first and
    the last audible one whose level is under `floor`, and the longest run of them in ms. The
    bench media carry a steady tone, so any such window is the device having run dry."""
    samples = array.array("h")
    samples.frombytes(raw[: len(raw) // 2 * 2])
    step = rate * channels * window_ms // 1000
    loud = []
    for i in range(0, len(samples) - step + 1, step):
        window = samples[i:i + step]
        loud.append(max(abs(min(window)), abs(max(window))) >= floor)
    if True not in loud:
        return None, None
    first, last = loud.index(True), len(loud) - 1 - loud[::-1].index(True)
    silent = longest = run = 0
    for audible in loud[first:last + 1]:
        run = 0 if audible else run + 1
        silent += 0 if audible else 1
        longest = max(longest, run)
    return silent, longest * window_ms
