"""Recompresses a PNG's image data (zlib level 9); every other chunk is kept.

  png_recompress.py PNG

The dialog driver writes its pictures uncompressed; scripts/screenshot
keeps the README's picture small with this.
"""
import struct, sys, zlib
path = sys.argv[1]
data = open(path, 'rb').read()
chunks, pos = [], 8
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    chunks.append((kind, data[pos + 8:pos + 8 + length]))
    pos += 12 + length
image = zlib.compress(zlib.decompress(b''.join(body for kind, body in chunks if kind == b'IDAT')), 9)
out = [data[:8]]
for kind, body in chunks:
    if kind == b'IDAT':
        if image is None:
            continue
        body, image = image, None
    out.append(struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body)))
open(path, 'wb').write(b''.join(out))
