// util: a helper module of the demo game, read with require() once the load manager holds it.
exports.describe = function (game) {
  return game.frames + ' frames after ' + Math.round(game.elapsed) + ' ms';
};

exports.firstLine = function (text) {
  var end = text.indexOf('\n');
  return end < 0 ? text : text.slice(0, end);
};
