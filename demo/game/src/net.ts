// net: the demo game's one connection to the game server. The host moves raw bytes; this
// module frames them (framing.ts), answers the server's messages, pings every few seconds and
// connects again after a close.
import { frame, FrameReader, Message } from './framing';

export interface ServerAddress {
  host: string;
  port: number;
}

export interface ConnectionEvents {
  welcome(motd: string): void;
  chat(from: string, text: string): void;
  pong(id: number): void;
  // The server's answer to a pilot name: the name it keeps and its greeting.
  named?(name: string, text: string): void;
  // The connection ended; a new one follows after a moment.
  closed?(code: number): void;
}

export class GameConnection {
  private reader = new FrameReader();
  private pingTimer = 0;
  private nextPing = 1;
  private opens = 0;
  private stopped = false;

  constructor(private readonly address: ServerAddress, private readonly events: ConnectionEvents,
              private readonly pingEvery = 2000, private readonly reconnectAfter = 1000) {}

  private get socket(): host.Zarvo.SocketManager {
    const s = host.Zarvo.SocketManager.Inst;
    if (!s) throw new Error('net: the host has no socket manager');
    return s;
  }

  get connected(): boolean {
    return this.socket.connected;
  }

  start(): void {
    const s = this.socket;
    s.onOpen = () => this.opened();
    s.onClose = (code: number) => this.closed(code);
    s.onReceive = (block: ArrayBuffer) => this.received(block);
    this.connect();
  }

  send(message: Message): void {
    if (this.socket.connected) this.socket.SendToServer(frame(message));
  }

  say(from: string, text: string): void {
    this.send({ t: 'say', from: from, text: text });
  }

  // The pilot's name; the server answers with "named".
  sendName(name: string): void {
    this.send({ t: 'name', name: name });
  }

  stop(): void {
    this.stopped = true;
    clearInterval(this.pingTimer);
    this.send({ t: 'bye' });
  }

  private connect(): void {
    this.reader = new FrameReader();
    console.log('net: connecting to ' + this.address.host + ':' + this.address.port);
    this.socket.Connect(this.address.host, this.address.port);
  }

  private opened(): void {
    this.opens += 1;
    console.log('net: connected (' + (this.opens === 1 ? 'first connection' : 'connection ' + this.opens) + ')');
    clearInterval(this.pingTimer);
    this.pingTimer = setInterval(() => this.send({ t: 'ping', id: this.nextPing++ }), this.pingEvery);
    this.send({ t: 'ping', id: this.nextPing++ });
  }

  private closed(code: number): void {
    clearInterval(this.pingTimer);
    if (this.stopped) return;
    console.log('net: the connection closed (code ' + code + '); connecting again in ' + this.reconnectAfter + ' ms');
    if (this.events.closed) this.events.closed(code);
    setTimeout(() => this.connect(), this.reconnectAfter);
  }

  private received(block: ArrayBuffer): void {
    for (const m of this.reader.push(block)) {
      if (m.t === 'welcome') this.events.welcome(String(m.motd ?? ''));
      else if (m.t === 'chat') this.events.chat(String(m.from ?? '?'), String(m.text ?? ''));
      else if (m.t === 'pong') this.events.pong(Number(m.id));
      else if (m.t === 'named' && this.events.named) this.events.named(String(m.name ?? ''), String(m.text ?? ''));
    }
    if (this.reader.broken) {
      console.warn('net: the server sent a frame outside the protocol; dropping the connection');
      this.socket.Close();
    }
  }
}
