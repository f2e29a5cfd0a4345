#!/usr/bin/python3
"""The peer figure of BM_FftCommand: numpy.fft over nine series of 4096
points, the series BM_FftCommand transforms (the values differ, the work
does not). Prints the median of 15 runs of 200 calls, in microseconds."""
import timeit

import numpy as np

rows = np.arange(4096)
series = np.sin(rows[None, :] * 0.002 * np.arange(1, 10)[:, None])
series += np.random.default_rng(7).uniform(-0.01, 0.01, series.shape)
runs = sorted(t / 200 for t in timeit.repeat(lambda: np.fft.fft(series, axis=1), number=200, repeat=15))
print(f"numpy.fft.fft 9x4096: {runs[len(runs) // 2] * 1e6:.0f} us (median of {len(runs)})")
