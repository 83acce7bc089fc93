// chat: the lobby's chat log as rich-text markup (docs/formats.md, "Rich text markup"). Lines
// from the server already are markup; the speaker's name is put in front in a colour of its
// own. The log keeps the newest lines only.

export const ShopLink = 'shop';

export class ChatLog {
  private lines: string[] = [];

  constructor(private readonly keep = 8) {}

  // Adds a line; returns the whole log's markup.
  add(from: string, markup: string): string {
    const name = from === 'server' ? "<font color='#FFC040'>[server]</font>" : "<font color='#7FB8FF'>" + escapeMarkup(from) + '</font>';
    this.lines.push(name + ' ' + oneLine(markup));
    if (this.lines.length > this.keep) this.lines.splice(0, this.lines.length - this.keep);
    return this.text();
  }

  text(): string {
    return this.lines.join('\n');
  }

  get count(): number {
    return this.lines.length;
  }
}

// Markup of a player's own words: the angle brackets they typed are not tags.
export function escapeMarkup(text: string): string {
  return text.replace(/</g, '＜').replace(/>/g, '＞');
}

// An element cannot span a line break: a line that holds breaks becomes one line.
function oneLine(markup: string): string {
  return markup.replace(/\r?\n|<br\/?>/g, ' ');
}

// The shop panel's offer for the item a link named.
export function offerFor(item: string): string {
  const offers: { [item: string]: string } = {
    fuel: "<font color='#FFD86A' bold='1'>Fuel cell ×5</font>\n<font color='#9FB4D0'>Keeps a lander up for 30 more seconds.</font>\n<a type='buy' params='fuel' color='#46F509'>Buy for 120 gems</a>",
  };
  return offers[item] ?? "<font color='#9FB4D0'>Nothing on sale for \"" + escapeMarkup(item) + '" today.</font>';
}
