#!/usr/bin/env python3
"""Writes Platforms/windows-255.json: the most windows the driver takes
(96 + 96 + 63 + 0 = 255) and a 255-entry QTG table, one entry a line.
Every field varies with the window's number so a mix-up between windows
shows. Run from the repository root."""

WAYS = [(0, 1), (1, 2), (2, 4), (3, 8), (8, 3), (9, 6), (10, 12)]  # encoding, targets
COUNTS = [96, 96, 63, 0]


def window(k):
    ways, targets = WAYS[k % len(WAYS)]
    return ('{ "base_hpa": "0x%X", "window_size": "0x10", "granularity": %d, "ways": %d, '
            '"arithmetic": %d, "qtg_id": %d, "targets": [%s], "restrictions": "0x%04X" }'
            % (0x1000 + 0x10 * k, k % 7, ways, k % 2, k, ", ".join('"0x%X"' % (0x100 * k + t + 1) for t in range(targets)),
               1 + k % 31))


lines = ['{',
         '  "summary": "255 windows (96 + 96 + 63 + 0, the most the driver takes) and a 255-entry QTG table; '
         'errors only on COM2; the start-up inputs (system information, static pointer table, host data) are all given. '
         'Made by Platforms/make-windows-255.py.",',
         '  "timer_frequency_hz": 1000000000,',
         '  "system_info": true,',
         '  "static_pointer_table": { "size": 255 },',
         '  "host_data": { "sections": [ { "pattern": 255 }, { "pattern": 0 }, { "pattern": 128 } ] },',
         '  "print_level": [ { "hob": "generic", "value": "0x80000000" } ],',
         '  "cedt": {',
         '    "records": [']
k = 0
for r, count in enumerate(COUNTS):
    if count == 0:
        lines.append('      []' + (',' if r < 3 else ''))
        continue
    lines.append('      [')
    for i in range(count):
        lines.append('        ' + window(k) + (',' if i < count - 1 else ''))
        k += 1
    lines.append('      ]' + (',' if r < 3 else ''))
lines.append('    ],')
lines.append('    "qtg_table": [')
qtg = [100 * (i + 1) for i in range(255)]
for i in range(0, 255, 15):
    lines.append('      ' + ', '.join(str(v) for v in qtg[i:i + 15]) + (',' if i + 15 < 255 else ''))
lines.append('    ]')
lines.append('  },')
lines.append('  "memory_devices": [')
lines.append('    { "name": "every-qtg", "read_latency": 10, "write_latency": 10, "read_bandwidth": 1, "write_bandwidth": 1 },')
lines.append('    { "name": "bandwidth-12750", "read_latency": 200, "write_latency": 220, "read_bandwidth": 12750, "write_bandwidth": 12750 }')
lines.append('  ]')
lines.append('}')
with open('Platforms/windows-255.json', 'w') as f:
    f.write('\n'.join(lines) + '\n')
