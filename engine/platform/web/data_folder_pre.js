// The data folder of the browser build lives in IndexedDB. It is loaded into the page's file
// system before main runs, so the store opens with what was saved, and written back whenever
// the game asks (after each commit of the store). Writes never overlap: a request during a
// write runs once that one is done.
//
// IndexedDB's write-back is asynchronous and takes a while; a reload or a closed tab in that
// time would lose the last save. So each request first keeps a copy of the store's file in
// localStorage, which is written at once, with a generation number that is also written into
// the folder. The next start compares the two: a quick copy newer than what IndexedDB holds
// replaces the store's file before the store opens.
(function() {
  const folder = '/data';
  const generationFile = folder + '/.saved-generation';
  const quickKey = 'emberchef-quick-copy';
  // A store bigger than this is left to IndexedDB alone (localStorage holds a few MB at most).
  const quickLimit = 512 * 1024;
  let writing = false;
  let again = false;
  let generation = 0;
  let warnedQuick = false;

  Module.emberDataWrites = 0;  // finished write-backs, for whoever waits on one
  Module.emberDataBusy = function() { return writing || again; };

  function writeBack() {
    writing = true;
    again = false;
    FS.syncfs(false, function(error) {
      writing = false;
      if (error) {
        console.error('data folder: writing ' + folder + ' to IndexedDB failed: ' + error +
                      '; the progress is kept in the page and written again after the next save');
      } else {
        ++Module.emberDataWrites;
      }
      if (again) writeBack();
    });
  }

  function toBase64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  function fromBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // The store's file, committed (the game calls this after a commit), into localStorage.
  function keepQuickCopy(storeFile) {
    if (!storeFile) return;
    ++generation;
    FS.writeFile(generationFile, String(generation));
    try {
      const bytes = FS.readFile(storeFile);
      if (bytes.length > quickLimit) throw new Error(bytes.length + ' bytes is over ' + quickLimit);
      localStorage.setItem(quickKey, JSON.stringify({ generation: generation, file: storeFile, bytes: toBase64(bytes) }));
    } catch (e) {
      if (!warnedQuick) {
        warnedQuick = true;
        console.warn('data folder: no quick copy of ' + storeFile + ' in localStorage (' + e +
                     '); a save lasts once IndexedDB has it, a moment later');
      }
    }
  }

  // A quick copy newer than IndexedDB's folder: the last save before the page went away.
  function restoreQuickCopy() {
    let saved = 0;
    try {
      saved = parseInt(FS.readFile(generationFile, { encoding: 'utf8' }), 10) || 0;
    } catch (e) { /* a first start: nothing written yet */ }
    generation = saved;
    let quick = null;
    try {
      quick = JSON.parse(localStorage.getItem(quickKey) || 'null');
    } catch (e) {
      console.warn('data folder: the quick copy in localStorage is unreadable (' + e + '); IndexedDB\'s folder is used');
    }
    if (!quick || !(quick.generation > saved) || typeof quick.file !== 'string' || !quick.file.startsWith(folder + '/')) return;
    FS.writeFile(quick.file, fromBase64(quick.bytes));
    // A journal beside the older file would roll the newer one back.
    try { FS.unlink(quick.file + '-journal'); } catch (e) { /* none */ }
    generation = quick.generation;
    FS.writeFile(generationFile, String(generation));
    console.log('data folder: the last save (' + quick.file + ', generation ' + quick.generation +
                ') was not in IndexedDB yet (' + saved + '); restored from the quick copy');
  }

  Module.emberSyncDataFolder = function(storeFile) {
    keepQuickCopy(storeFile);
    if (writing) {
      again = true;
    } else {
      writeBack();
    }
  };

  if (typeof Module.preRun == 'function') Module.preRun = [Module.preRun];
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function() {
    FS.mkdir(folder);
    FS.mount(IDBFS, {}, folder);
    addRunDependency('ember-data-folder');
    FS.syncfs(true, function(error) {
      // Without IndexedDB (a private window that refuses it) the game still plays; its
      // progress then lasts as long as the page.
      if (error) console.warn('data folder: IndexedDB could not be read (' + error + '); progress lasts until the page closes');
      restoreQuickCopy();
      removeRunDependency('ember-data-folder');
    });
  });
})();
