// The data folder of the browser build lives in IndexedDB. It is loaded into the page's file
// system before main runs, so the store opens with what was saved, and written back whenever
// the game asks (after each commit of the store). Writes never overlap: a request during a
// write runs once that one is done.
(function() {
  const folder = '/data';
  let writing = false;
  let again = false;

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

  Module.emberSyncDataFolder = function() {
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
      removeRunDependency('ember-data-folder');
    });
  });
})();
