// core: the demo game's first module. It installs the frame and focus hooks and loads the
// helper module; lander, evaluated after it, shows what the game loads.
var Z = host.Zarvo;
var LM = Z.LoadManager.Inst;
var game = (globalThis.game = { frames: 0, elapsed: 0, util: null });

console.log('core: the game scripts start');

Z.Timer.Inst.updateAction = function (ms) {
  game.frames += 1;
  game.elapsed += ms;
  if (game.frames % 120 === 0) console.log('core: ' + (game.util ? game.util.describe(game) : game.frames + ' frames'));
};

Z.App.Inst.focusAction = function (focused) {
  console.log('core: focus ' + (focused ? 'gained' : 'lost'));
};

// A module is required by the path the load manager holds it under.
LM.LoadTxt('res/js/util', function (url, text) {
  if (!text) {
    console.error('core: the helper module ' + url + ' did not load');
    return;
  }
  game.util = require('res/js/util');
  console.log('core: helper module ready');
});
