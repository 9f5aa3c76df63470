// The browser build ships its sounds as MP3 (a fraction of the WAVs' bytes). Before main runs,
// each is decoded through the browser's decodeAudioData and written back where the game looks
// for it, as the WAV it was made from: same rate, channels and number of frames. Decoders
// differ in whether they drop the MP3 encoder's delay and padding; a decoded sound longer than
// its WAV by at least the delay (1,105 frames for lame's MPEG Layer III: 576 of the encoder and
// 529 of the decoder) loses it at its start, and every sound is cut to its WAV's length, so
// loops keep their length and seam.
(function() {
  const folder = '/assets/sounds';
  const manifestFile = folder + '/sounds.json';
  const CODEC_DELAY = 1105;
  let started = false;

  function wavBytes(planes, frames, rate) {
    const channels = planes.length;
    const bytes = new ArrayBuffer(44 + frames * channels * 2);
    const view = new DataView(bytes);
    const text = function(at, s) { for (let i = 0; i < s.length; ++i) view.setUint8(at + i, s.charCodeAt(i)); };
    text(0, 'RIFF'); view.setUint32(4, 36 + frames * channels * 2, true); text(8, 'WAVE');
    text(12, 'fmt '); view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, channels, true);
    view.setUint32(24, rate, true); view.setUint32(28, rate * channels * 2, true); view.setUint16(32, channels * 2, true);
    view.setUint16(34, 16, true); text(36, 'data'); view.setUint32(40, frames * channels * 2, true);
    let at = 44;
    for (let i = 0; i < frames; ++i) {
      for (let c = 0; c < channels; ++c) {
        const v = Math.max(-1, Math.min(1, planes[c][i] || 0));
        view.setInt16(at, v < 0 ? v * 32768 : v * 32767, true);
        at += 2;
      }
    }
    return new Uint8Array(bytes);
  }

  function decodeOne(name, sound) {
    const file = folder + '/' + name + '.mp3';
    const Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
    const context = new Offline(sound.channels, 1, sound.rate);
    return new Promise(function(resolve, reject) {
      const bytes = FS.readFile(file);
      // The callback form too: older Safari returns no promise.
      const result = context.decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length), resolve, reject);
      if (result && result.then) result.then(resolve, reject);
    }).then(function(decoded) {
      // Longer by at least the delay: nothing was dropped. Less: the decoder dropped the delay.
      const skip = decoded.length - sound.frames >= CODEC_DELAY ? CODEC_DELAY : 0;
      const planes = [];
      for (let c = 0; c < sound.channels; ++c) {
        planes.push(decoded.getChannelData(Math.min(c, decoded.numberOfChannels - 1)).subarray(skip, skip + sound.frames));
      }
      FS.writeFile(folder + '/' + name + '.wav', wavBytes(planes, sound.frames, sound.rate));
      FS.unlink(file);
    }, function(error) {
      console.error('sounds: ' + file + ' could not be decoded (' + error + '); the game plays without it');
    });
  }

  // The table, once it and every sound in it are in the file system; null before.
  function arrived() {
    if (!FS.analyzePath(manifestFile).exists) return null;
    let sounds = {};
    try {
      sounds = JSON.parse(FS.readFile(manifestFile, { encoding: 'utf8' }));
    } catch (e) {
      console.error('sounds: ' + manifestFile + ' is unreadable (' + e + '); the game plays without its sounds');
      return {};
    }
    for (const name of Object.keys(sounds)) {
      if (!FS.analyzePath(folder + '/' + name + '.mp3').exists) return null;
    }
    return sounds;
  }

  function decodeAll(sounds) {
    started = true;
    Promise.all(Object.keys(sounds).map(function(name) { return decodeOne(name, sounds[name]); }))
      .then(function() { removeRunDependency('ember-sounds'); });
  }

  if (typeof Module.preRun == 'function') Module.preRun = [Module.preRun];
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function() {
    addRunDependency('ember-sounds');
    // The data file's contents appear in the file system one file at a time once it has
    // arrived, each removing a run dependency: decoding starts when every sound is there.
    const monitor = Module.monitorRunDependencies;
    const look = function() {
      if (started) return;
      const sounds = arrived();
      if (sounds) decodeAll(sounds);
    };
    Module.monitorRunDependencies = function(left) {
      if (monitor) monitor(left);
      look();
    };
    look();
  });
})();
