// A game module's use of the host types, checked against zarvo-host's declarations.
import hostModule = require('host');
const required = require('host');
const sameModule: typeof host = required;

const gui = host.gui, eng = host.eng, Z = host.Zarvo;

// Screens from a package; children are typed through the casts.
const view: host.gui.Component = gui.Package.CreateObject('lobby', 'Lobby')!.asComponent!;
gui.Stage.Inst!.AddChild(view);
view.Center();
view.SetXY(10, 20);
const button: host.gui.Button | null = view.GetChild('btnGo')!.asButton;
if (button) {
  button.title = 'Go';
  button.selected = !button.selected;
  button.onClick((ctx: host.gui.EventContext) => console.log(ctx.type, ctx.inputX, ctx.sender));
}
const list = view.GetChild('list')!.asList!;
list.renderItem = (index: number, item: host.gui.Object | null) => {
  if (item && item.asButton) item.asButton.title = 'row ' + index;
};
list.itemCount = 20;
list.onClickItem(ctx => console.log((ctx.data as host.gui.Object).name, list.selectedIndex));
list.ScrollToView(19);
const transition: host.gui.Transition | null = view.GetTransition('t0');
transition?.Play(() => console.log('done'));
transition?.Play();
transition?.Stop(true, false);
const loader = view.GetChild('pic')!.asLoader!;
loader.color = { r: 1, g: 0.5, b: 0.5, a: 1 };
loader.url = gui.Package.ItemUrl('lobby', 'dot');
const text = view.GetChild('lbTitle')!.asTextField!;
text.text = 'Lobby';
text.fontSize = text.textFormat.size! + 2;
const menu = new gui.PopupMenu();
menu.AddItem('Shop', () => {});
menu.Show(10, 20);

// Values by copy, preferences, the managers and their hooks.
const v = new eng.Vector2(3, 4);
const length: number = v.magnitude + eng.Vector2.Distance(v, eng.Vector2.zero) + v.Add(new eng.Vector2()).x;
eng.Preferences.SetInt('level', eng.Preferences.GetInt('level', 0) + 1);
const saved: boolean = eng.Preferences.Save();
Z.LoadManager.Inst!.LoadFui('res/ui/lobby', (url: string, pkg: any) => {
  const p = pkg as host.gui.Package;
  console.log(url, p.name, p.itemNames.length);
});
Z.LoadManager.Inst!.LoadImage('res/image/bg', null, 30);
Z.Timer.Inst!.updateAction = (ms: number) => {};
Z.SocketManager.Inst!.onReceive = (data: ArrayBuffer | null) => {};
Z.HttpManager.Get('http://127.0.0.1/api', (res: host.Zarvo.HttpResponse | null) => {});
const asset = new Z.ImageAsset(null);
const texture: host.gui.Texture | null = asset.NTex;
console.log(hostModule === sameModule, length, saved, texture);
setTimeout(() => {}, 10);
