// framing: the demo protocol's messages on the wire (docs/demo-protocol.md). Every message is a
// 4-byte little-endian length and that many bytes of UTF-8 JSON. The host hands over received
// bytes in blocks as they came; a message may be split across blocks or several may share one.

export const MaxMessage = 64 * 1024;

export interface Message {
  t: string;
  [field: string]: unknown;
}

function utf8Encode(text: string): number[] {
  const out: number[] = [];
  for (const ch of text) {
    const c = ch.codePointAt(0) ?? 0xfffd;
    if (c < 0x80) out.push(c);
    else if (c < 0x800) out.push(0xc0 | (c >> 6), 0x80 | (c & 63));
    else if (c < 0x10000) out.push(0xe0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
    else out.push(0xf0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
  }
  return out;
}

function utf8Decode(bytes: Uint8Array): string {
  let out = '';
  for (let i = 0; i < bytes.length; ) {
    const b = bytes[i];
    let c = 0xfffd;
    let n = 1;
    if (b < 0x80) c = b;
    else if (b >= 0xc0 && b < 0xe0 && i + 1 < bytes.length) { c = ((b & 31) << 6) | (bytes[i + 1] & 63); n = 2; }
    else if (b >= 0xe0 && b < 0xf0 && i + 2 < bytes.length) {
      c = ((b & 15) << 12) | ((bytes[i + 1] & 63) << 6) | (bytes[i + 2] & 63); n = 3;
    } else if (b >= 0xf0 && i + 3 < bytes.length) {
      c = ((b & 7) << 18) | ((bytes[i + 1] & 63) << 12) | ((bytes[i + 2] & 63) << 6) | (bytes[i + 3] & 63); n = 4;
    }
    out += String.fromCodePoint(c);
    i += n;
  }
  return out;
}

// One message as the bytes to send.
export function frame(message: Message): ArrayBuffer {
  const body = utf8Encode(JSON.stringify(message));
  const out = new Uint8Array(4 + body.length);
  new DataView(out.buffer).setUint32(0, body.length, true);
  out.set(body, 4);
  return out.buffer;
}

// Cuts messages out of the received blocks. A length of 0 or above MaxMessage is a protocol
// error: the reader stops and reports it, and the connection should be dropped.
export class FrameReader {
  private pending = new Uint8Array(0);
  broken = false;

  // The whole messages that `block` completes, oldest first. Bodies that are not a JSON object
  // with a text `t` are skipped.
  push(block: ArrayBuffer): Message[] {
    const messages: Message[] = [];
    if (this.broken) return messages;
    const joined = new Uint8Array(this.pending.length + block.byteLength);
    joined.set(this.pending, 0);
    joined.set(new Uint8Array(block), this.pending.length);
    let at = 0;
    while (joined.length - at >= 4) {
      const n = new DataView(joined.buffer, at, 4).getUint32(0, true);
      if (n === 0 || n > MaxMessage) {
        this.broken = true;
        break;
      }
      if (joined.length - at - 4 < n) break;
      const text = utf8Decode(joined.subarray(at + 4, at + 4 + n));
      at += 4 + n;
      try {
        const value: unknown = JSON.parse(text);
        if (typeof value === 'object' && value !== null && typeof (value as Message).t === 'string')
          messages.push(value as Message);
      } catch (e) {
        // a malformed body is skipped, as the protocol says
      }
    }
    this.pending = joined.slice(at);
    return messages;
  }
}
