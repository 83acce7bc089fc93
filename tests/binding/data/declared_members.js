// node declared_members.js TYPESCRIPT_LIB DECLARATIONS NAMES_JSON OUT_JSON
// Reads the declarations with the TypeScript compiler and writes, for every full type name in
// NAMES_JSON, what a script may reach by it: its static and instance member names and, for an
// enumeration, its values. Names that the declarations do not reach are written as null.
'use strict';
const fs = require('fs');
const [, , tsLib, dts, namesFile, outFile] = process.argv;
const ts = require(tsLib);
const program = ts.createProgram([dts], { strict: true, noEmit: true, types: [], lib: ['lib.es2020.d.ts'] });
const checker = program.getTypeChecker();
const sf = program.getSourceFile(dts);
const diagnostics = ts.getPreEmitDiagnostics(program).map(d => ts.flattenDiagnosticMessageText(d.messageText, '\n'));

// Splits "Zarvo.Singleton<Zarvo.SocketManager>" at the dots outside angle brackets.
function split(full) {
  const parts = [];
  let cur = '', depth = 0;
  for (const c of full) {
    if (c === '<') depth++;
    if (c === '>') depth--;
    if (c === '.' && depth === 0) { parts.push(cur); cur = ''; } else cur += c;
  }
  parts.push(cur);
  return parts;
}

const hostSymbol = checker.getSymbolsInScope(sf, ts.SymbolFlags.Value).find(s => s.name === 'host');
const hostType = checker.getTypeOfSymbolAtLocation(hostSymbol, sf);
const names = JSON.parse(fs.readFileSync(namesFile, 'utf8'));
const out = { diagnostics, types: {} };
const hidden = new Set(['prototype']);
for (const full of names) {
  let type = hostType;
  let symbol = null;
  for (const part of split(full)) {
    symbol = type && checker.getPropertyOfType(type, part);
    type = symbol ? checker.getTypeOfSymbolAtLocation(symbol, sf) : null;
  }
  if (!type) { out.types[full] = null; continue; }
  const statics = checker.getPropertiesOfType(type).map(p => p.name).filter(n => !hidden.has(n)).sort();
  const proto = checker.getPropertyOfType(type, 'prototype');
  const instance = proto ? checker.getPropertiesOfType(checker.getTypeOfSymbolAtLocation(proto, sf)).map(p => p.name).sort() : [];
  const entry = { statics, instance };
  if (symbol && (symbol.flags & ts.SymbolFlags.Enum)) {
    entry.enum = {};
    for (const p of checker.getPropertiesOfType(type)) {
      const t = checker.getTypeOfSymbolAtLocation(p, sf);
      entry.enum[p.name] = t.isNumberLiteral() ? t.value : null;
    }
  }
  out.types[full] = entry;
}
fs.writeFileSync(outFile, JSON.stringify(out));
