// lander: the demo game's second module. It loads a text and an image through the load
// manager, tweens a plain object with gsap, and ends the resource-update screen.
var Z = host.Zarvo;
var LM = Z.LoadManager.Inst;

console.log('lander: loading the notice and the logo');

LM.LoadTxt('res/txt/notice', function (url, text) {
  if (!text) return console.error('lander: ' + url + ' did not load');
  var first = game.util ? game.util.firstLine(text) : text;
  console.log('lander: notice says "' + first + '"');
});

LM.LoadImage('res/img/logo', function (url, image) {
  if (!image) return console.error('lander: ' + url + ' did not load');
  var tex = image.Tex;
  console.log('lander: logo loaded' + (tex && tex.width ? ' (' + tex.width + 'x' + tex.height + ')' : ''));
}, 30);

var gsap = globalThis.window && window.gsap;
if (gsap) {
  var ship = { y: 100 };
  gsap.to(ship, {
    y: 0,
    duration: 1.5,
    ease: 'power2.out',
    onComplete: function () { console.log('lander: touched down, y = ' + ship.y); },
  });
  console.log('lander: descending with gsap ' + gsap.version);
} else {
  console.warn('lander: gsap is not in the built-in assets');
}

setTimeout(function () {
  var view = Z.ResUpdateView;
  if (view && view.Inst) view.Inst.Hide();
  console.log('lander: the game is running');
}, 500);
