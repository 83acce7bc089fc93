// lobby: the lobby screen, built from the demo's UI packages (demo/game/ui): the night sky and
// moon hills of the background package "bg" in loaders, a tab controller switching between a
// scrolling list of missions and the shop's offers, buttons with icons whose look follows their
// state through gears, a tinted beacon, the chat panel of rich text with emotes and a link that
// opens the shop panel (by its "open" transition), and Pip, the skeleton animation of
// res/sk/critter, who jumps by a tween. The missions are a virtual list of 10,000 rows (only the
// rows in view exist) with a scroll bar; the Play button cools down under a radial fill.
import { ChatLog, offerFor, ShopLink } from './chat';
import { click as clickOn } from './util';

const Z = host.Zarvo;
const gui = host.gui;

export interface LobbyActions {
  // The player pressed "Say": the game sends a chat line.
  say(): void;
  // The player pressed "Settings".
  settings(): void;
}

// The missions' names; row i is the (i mod 10)-th with its number.
const MissionNames = ['Sea of Tranquillity', 'Tycho crater run', 'Copernicus ridge', 'Mare Imbrium drop',
                      'Shackleton rim', 'Aristarchus glow', 'Plato basin', 'Kepler rays', 'Far side relay',
                      'Apennine pass'];
export const MissionCount = 10000;
export function missionName(index: number): string {
  return MissionNames[index % MissionNames.length] + ' · ' + (index + 1);
}
// How long the Play button cools down after a press, in milliseconds.
export const PlayCooldownMs = 3000;

function child(parent: host.gui.Component, name: string): host.gui.Object {
  const found = parent.GetChild(name);
  if (!found) throw new Error('lobby: the package has no child "' + name + '"');
  return found;
}

function component(parent: host.gui.Component, name: string): host.gui.Component {
  const c = child(parent, name).asComponent;
  if (!c) throw new Error('lobby: "' + name + '" is not a component');
  return c;
}

export class Lobby {
  readonly view: host.gui.Component;
  private readonly chatField: host.Zarvo.ZRichTextField;
  private readonly shop: host.gui.Component;
  private readonly status: host.gui.Text | null;
  private readonly tabs: host.gui.Controller;
  private readonly log = new ChatLog(7);
  private beaconTint = 0;
  private pip: host.skel.UiSkeleton | null = null;
  private readonly missions: host.gui.List | null;
  private readonly cooldown: host.gui.Image | null;
  private cooldownLeft = 0;
  // Row objects the missions list made so far (each is marked when first rendered).
  private rowsMade = 0;
  // Where the lobby's own messages go (the game's status line); by default straight to it.
  onNote: (text: string) => void = (text) => this.setStatus(text);

  private constructor(view: host.gui.Component, private readonly actions: LobbyActions) {
    this.view = view;
    const chat = component(view, 'chat');
    this.chatField = child(chat, 'log') as host.Zarvo.ZRichTextField;
    this.shop = component(view, 'shop');
    this.status = child(view, 'status').asTextField;
    const tabs = view.GetController('tabs');
    if (!tabs) throw new Error('lobby: the package has no controller "tabs"');
    this.tabs = tabs;
    this.missions = child(view, 'missions').asList;
    this.cooldown = child(view, 'playCooldown').asImage;
  }

  // Loads the background package and the lobby package through the load manager, then builds
  // the screen on the stage. `done` gets the lobby, or null when a package did not load.
  static load(actions: LobbyActions, done: (lobby: Lobby | null) => void): void {
    const LM = Z.LoadManager.Inst!;
    let waiting = 2;
    let failed = false;
    const arrived = (url: string, pkg: unknown): void => {
      if (!pkg) {
        failed = true;
        console.error('lobby: the UI package ' + url + ' did not load');
      }
      if (--waiting > 0) return;
      if (failed) return done(null);
      done(Lobby.build(actions));
    };
    LM.LoadFui('res/ui/bg', arrived, -1);
    LM.LoadFui('res/ui/lobby', arrived, -1);
  }

  private static build(actions: LobbyActions): Lobby | null {
    const made = gui.Package.CreateObject('lobby', 'Lobby');
    const view = made ? made.asComponent : null;
    if (!view) {
      console.error('lobby: the package "lobby" has no component "Lobby"');
      return null;
    }
    const root = gui.Stage.Inst!;
    view.SetSize(root.width, root.height);
    root.AddChild(view);
    const lobby = new Lobby(view, actions);
    lobby.wire();
    lobby.loadPip();
    return lobby;
  }

  private wire(): void {
    const Sound = Z.SoundManager.Inst!;
    const click = (what: string, then: () => void) => () => {
      Sound.PlaySound('click', 1);
      console.log('lobby: ' + what + ' clicked');
      then();
    };
    child(this.view, 'btnPlay').onClick(click('play', () => {
      if (this.cooldownLeft > 0) {
        this.onNote('the launch pad cools down (' + Math.ceil(this.cooldownLeft / 1000) + ' s)');
        return;
      }
      this.onNote('launch window opens soon');
      this.play('jump');
      this.startCooldown();
    }));
    child(this.view, 'btnSettings').onClick(click('settings', () => this.actions.settings()));
    child(this.view, 'btnShop').onClick(click('shop', () => this.openShop('fuel')));
    child(this.view, 'btnChat').onClick(click('say', () => this.actions.say()));
    child(this.shop, 'close').onClick(click('close', () => this.closeShop()));

    // The tab bar: a controller of the lobby; its buttons select its pages and the pages' gears
    // show the missions or the shop's offers.
    this.tabs.AddEventListener('onChanged', () => {
      Sound.PlaySound('click', 1);
      console.log('lobby: the "' + this.tabs.selectedPage + '" tab is open');
    });
    const offers = child(this.view, 'shopPage').asComponent;
    const offerList = offers ? child(offers, 'offers').asList : null;
    if (offerList) {
      for (let i = 0; i < offerList.numChildren; i++) {
        const row = offerList.GetChildAt(i);
        const label = row ? row.asLabel : null;
        if (label) label.icon = 'ui://lbydemo1shop0';
      }
    }

    // The package makes the list virtual with its 10,000 rows; the renderer names the rows in
    // view whenever they change.
    const missions = this.missions;
    if (missions) {
      missions.renderItem = (index: number, row: host.gui.Object) => {
        if (row.data === undefined || row.data === null) row.data = ++this.rowsMade;
        const label = row.asLabel;
        if (!label) return;
        label.title = missionName(index);
        label.icon = index % 3 === 0 ? 'ui://lbydemo1star0' : 'ui://lbydemo1play0';
      };
      if (missions.itemCount !== MissionCount) missions.itemCount = MissionCount;
      missions.RefreshVirtualList();
      missions.selectedIndex = 0;
      console.log('lobby: ' + missions.itemCount + ' missions in a virtual list (' + missions.numChildren +
                  ' rows in view, ' + this.rowsMade + ' made)');
    }

    // The beacon is a loader tinted through the host's colour text.
    const beacon = child(this.view, 'beacon') as host.Zarvo.ZLoader;
    beacon.yColor = '#FFC040';

    // Rich text: links open the shop, emotes get a face, and every layout is reported.
    Z.ZRichTextField.LinkAction = (type: string, params: string | null) => {
      console.log('lobby: link "' + type + '" clicked (' + (params ?? '') + ')');
      Sound.PlaySound('coin', 1);
      if (type === ShopLink) this.openShop(params ?? '');
      else if (type === 'buy') this.onNote('bought: ' + (params ?? ''));
    };
    Z.ZRichTextField.LinkAnimActionPlay = (item: host.Zarvo.ZComponent | null, effect: string) => {
      const face = gui.Package.CreateObject('lobby', 'Emote');
      const holder = item;
      if (face && holder) holder.AddChild(face);
      console.log('lobby: emote "' + effect + '" shown');
    };
    Z.ZRichTextField.LinkAnimActionHide = (item: host.Zarvo.ZComponent | null) => {
      const holder = item;
      if (holder) holder.RemoveChildren(true);
    };
  }

  // A new chat line (rich-text markup); Pip waves at it.
  chat(from: string, markup: string): void {
    this.chatField.text = this.log.add(from, markup);
    if (from !== 'notice') this.play('wave');
  }

  // The skeleton from its archive, idling in the lobby's corner.
  private loadPip(): void {
    Z.LoadManager.Inst!.LoadSk('res/sk/critter', (url: string, asset: unknown) => {
      const data = asset ? (asset as host.Zarvo.SkAsset).data : null;
      if (!data) return console.error('lobby: the skeleton ' + url + ' did not load');
      const pip = new host.skel.UiSkeleton();
      pip.skeletonData = data;
      pip.loop = true;
      pip.AnimationName = 'idle';
      pip.SetPosition(70, 132);  // the skeleton's origin is the critter's feet
      pip.SetScale(2, 2);
      component(this.view, 'shipSpot').AddChild(pip);
      this.pip = pip;
      console.log('lobby: Pip the skeleton is on the stage, playing "idle"');
    }, -1);
  }

  // One animation on Pip, then back to idling; a jump also lifts Pip by a tween, up and back
  // down again (a yoyo).
  private play(animation: string): void {
    const pip = this.pip;
    const state = pip ? pip.Mixer : null;
    if (!pip || !state) return;
    if (state.SetAnimation(0, animation, false)) state.AddAnimation(0, 'idle', true, 0);
    if (animation !== 'jump' || gui.Tween.IsTweening(pip, gui.TweenProperty.Y)) return;
    const ground = pip.y;
    // The settings give the tween back (declared nullable, as every host object result is).
    const jump = gui.Tween.ToProperty(pip, gui.TweenProperty.Y, [ground - 48], 0.3);
    if (!jump) return;
    jump.SetEase(gui.Easing.QuadOut);
    jump.SetRepeat(1, true);
    jump.OnComplete(() => console.log('lobby: Pip landed at y ' + pip.y));
  }

  // The Play button's cooldown: the shade covers the button and sweeps away clockwise.
  private startCooldown(): void {
    this.cooldownLeft = PlayCooldownMs;
    if (this.cooldown) this.cooldown.fillAmount = 1;
    console.log('lobby: Play cools down for ' + PlayCooldownMs / 1000 + ' s');
  }

  // Scrolls the missions list so that `row` is the first row shown.
  showMission(row: number): void {
    const missions = this.missions;
    if (!missions) return;
    this.showTab('missions');
    missions.ScrollToView(row, true);
    const first = missions.ChildIndexToItemIndex(0);
    console.log('lobby: the missions list shows row ' + first + ' first ("' + missionName(first) + '"), ' +
                missions.numChildren + ' rows in view, ' + this.rowsMade + ' rows made for ' +
                missions.itemCount + ' missions');
  }

  // Presses a button of the lobby through the stage, as a player would.
  press(name: string): void {
    clickOn(child(this.view, name));
  }

  // The pilot's name as the game server knows it.
  setPilot(name: string): void {
    const pilot = child(this.view, 'pilot').asTextField;
    if (pilot) pilot.text = 'Pilot ' + name;
    console.log('lobby: the pilot is "' + name + '"');
  }

  // Shows a tab ("missions" or "shop") as its button would.
  showTab(page: string): void {
    this.tabs.selectedPage = page;
  }

  // Clicks the chat's first link, as a player would (the scripted tour of the screenshots).
  clickFirstLink(): void {
    this.chatField.executeLink(0);
  }

  setStatus(text: string): void {
    if (this.status) this.status.text = text;
  }

  openShop(item: string): void {
    const offer = child(this.shop, 'offer') as host.Zarvo.ZRichTextField;
    offer.text = offerFor(item);
    const opening = !this.shop.visible;
    this.shop.visible = true;
    const open = this.shop.GetTransition('open');
    if (open && opening) open.Play(1, 0, () => console.log('lobby: the shop panel finished opening'));
    console.log('lobby: the shop panel is open (' + item + ')');
  }

  closeShop(): void {
    const open = this.shop.GetTransition('open');
    if (open) open.Stop(true, false);
    this.shop.visible = false;
  }

  // Once a frame: the beacon pulses through tints.
  tick(ms: number): void {
    if (this.cooldownLeft > 0) {
      this.cooldownLeft = Math.max(0, this.cooldownLeft - ms);
      if (this.cooldown) this.cooldown.fillAmount = this.cooldownLeft / PlayCooldownMs;
      if (this.cooldownLeft === 0) console.log('lobby: Play is ready again');
    }
    this.beaconTint += ms;
    if (this.beaconTint < 700) return;
    this.beaconTint = 0;
    const beacon = child(this.view, 'beacon') as host.Zarvo.ZLoader;
    beacon.yColor = beacon.yColor === '#FFC040' ? '#40C0FF' : '#FFC040';
  }
}
