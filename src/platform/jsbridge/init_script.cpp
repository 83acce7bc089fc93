// The bridge's built-in start-up script, used when the module loader has no "jsb/init.js".
// It evaluates to a function that receives the bridge's natives and installs CommonJS
// `require`, `console`, the timers on game time and `queueMicrotask`.
namespace jsb {

// A const at namespace scope has internal linkage in C++, so this declaration comes first to give
// the definition below external linkage. Without it, another source file that declares the same
// name would fail to link. The raw string ends at the first close parenthesis followed by JS and a
// double quote, so the script text must not contain that sequence.
extern const char* const kInitScript;
// The outer parentheses make the text an expression, so evaluating it yields the function instead
// of a syntax error. Modules are cached under the resolved path, before their extension or file is
// known: from "ui/list/row.js", "../base" joins to "ui/list/../base" and becomes "ui/base", while
// plain "base" starts at the root. The entry must exist before the module body runs, or a cycle
// would recurse without end; a throw removes it, so the next require reads and runs the module
// again. "host" is matched before resolving and never reaches the loader. A missing or non-numeric
// timer delay becomes 0, and clearing a non-number does nothing.
const char* const kInitScript = R"JS((function (jsb) {
  'use strict';
  const g = globalThis;
  const cache = Object.create(null);

  // "a/./b/../c" -> "a/c"; ".." never climbs above the root.
  function normalize(path) {
    const out = [];
    for (const part of path.split('/')) {
      if (part === '' || part === '.') continue;
      if (part === '..') { out.pop(); continue; }
      out.push(part);
    }
    return out.join('/');
  }
  function dirname(path) {
    const i = path.lastIndexOf('/');
    return i < 0 ? '' : path.slice(0, i);
  }
  function resolve(specifier, dir) {
    if (specifier.startsWith('./') || specifier.startsWith('../')) return normalize(dir + '/' + specifier);
    return normalize(specifier);
  }

  function makeRequire(dir) {
    function require(specifier) {
      if (typeof specifier !== 'string') throw new TypeError('require: a module path was expected');
      if (specifier === 'host') return jsb.host;
      const path = resolve(specifier, dir);
      const cached = cache[path];
      if (cached) return cached.exports;
      const found = jsb.read(path);
      if (found === undefined) throw new Error('module not found: ' + path);
      const file = found[0];
      const module = { id: file, filename: file, exports: {}, loaded: false };
      // Cycles see the exports made so far, as CommonJS does.
      cache[path] = module;
      try {
        const fn = jsb.compile(found[1], file);
        fn.call(module.exports, module.exports, makeRequire(dirname(file)), module, file, dirname(file));
      } catch (e) {
        delete cache[path];
        throw e;
      }
      module.loaded = true;
      return module.exports;
    }
    require.cache = cache;
    require.resolve = function (specifier) { return resolve(specifier, dir); };
    return require;
  }
  g.require = makeRequire('');

  function text(value) {
    if (typeof value === 'string') return value;
    if (value instanceof Error) return value.stack || String(value);
    if (typeof value === 'object' && value !== null) {
      try { return JSON.stringify(value); } catch (e) { return String(value); }
    }
    return String(value);
  }
  function line(args) { return Array.prototype.map.call(args, text).join(' '); }
  // Engine log types: Error 0, Warning 2, Log 3.
  g.console = {
    log(...a) { jsb.log(3, line(a)); },
    info(...a) { jsb.log(3, line(a)); },
    debug(...a) { jsb.log(3, line(a)); },
    warn(...a) { jsb.log(2, line(a)); },
    error(...a) { jsb.log(0, line(a)); },
  };

  function timer(fn, ms, args, repeat) {
    if (typeof fn !== 'function') throw new TypeError('a timer needs a function');
    const call = args.length ? function () { fn(...args); } : fn;
    return jsb.setTimer(call, Number(ms) || 0, repeat);
  }
  g.setTimeout = function setTimeout(fn, ms, ...args) { return timer(fn, ms, args, false); };
  g.setInterval = function setInterval(fn, ms, ...args) { return timer(fn, ms, args, true); };
  g.clearTimeout = function clearTimeout(id) { if (typeof id === 'number') jsb.clearTimer(id); };
  g.clearInterval = g.clearTimeout;
  g.queueMicrotask = function queueMicrotask(fn) {
    if (typeof fn !== 'function') throw new TypeError('queueMicrotask needs a function');
    jsb.microtask(fn);
  };
}))JS";

}  // namespace jsb
