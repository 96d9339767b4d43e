// The browser backend's page side (an Emscripten JavaScript library): the
// windows as elements, pointer and keys, the popup menu (web_menu.js), the
// message box, the clipboard, local storage, and the one wait that the
// program sleeps in.
//
// The C++ side (web_backend.cpp) calls the orvelle_* functions below. Page
// events never call into the program: they queue a record [kind, window,
// values...] and wake the waiting program, whose WaitEvents reads them with
// orvelle_next_event and reports them to the core.
//
// Units: the layer's rectangles and pointer positions are the page's CSS
// pixels, relative to the viewport's top-left, as on the desktop they are
// the toolkit's logical pixels. A window's canvas holds scale x scale of its
// own pixels for each CSS pixel (scale below): the screen's pixels at a whole
// devicePixelRatio, the next whole number above a fractional one.

var OrvellePageLibrary = {
  // The popup menu's functions (web_menu.js) are the page's own.
  $OrvellePage__deps: ['$OrvelleMenu'],
  $OrvellePage__postset: 'Object.assign(OrvellePage, OrvelleMenu);',
  $OrvellePage: {
    // Event kinds, as web_backend.cpp numbers them.
    kMove: 1,
    kButton: 2,
    kLost: 3,
    kKey: 4,
    kMenuDone: 5,
    kBoxDone: 6,
    kVisibility: 7,
    kStorage: 8,
    kScale: 9,
    // The core's Cursor values (backend.h), in order, as CSS cursors.
    cursors: ['default', 'ew-resize', 'ns-resize', 'nwse-resize', 'nesw-resize'],

    queue: [],
    waiter: null, // wakes the program while it sleeps in orvelle_wait
    windows: {},  // by id: {id, element, canvas, context, outer, pointer, touch, shown}
    menuItems: [],
    menu: null,
    name: '',     // the program's, as users know it
    watched: {},  // storage keys whose change in another page is reported
    started: false,
    ended: false,
    closedByPage: false,
    warned: {},

    ratio: function() {
      return window.devicePixelRatio || 1;
    },

    // Canvas pixels per CSS pixel, as the core draws (1 to 8). At a
    // fractional ratio the canvas is drawn at the next whole scale and the
    // browser shows it at the window's CSS size, sampling it without
    // smoothing (image-rendering: pixelated): every pixel on the screen is
    // one of the pixels the core drew, the edges as sharp as at a whole
    // ratio (bench/web_ratio_bench.py measures it). A ratio within a
    // hundredth of a whole number, as a zoom's arithmetic leaves them
    // (2.0000001), counts as that number.
    scale: function() {
      var r = OrvellePage.ratio();
      var whole = Math.round(r);
      var s = Math.abs(r - whole) < 0.01 ? whole : Math.ceil(r);
      return Math.min(8, Math.max(1, s));
    },
    lastScale: 0,     // the scale the windows were last drawn at
    ratioQuery: null, // matches the ratio now, and tells when it no longer does
    touchMenu: false, // the next menu is laid out for fingers

    // The ratio changed (a zoom, the window moved to another monitor): the
    // windows are drawn anew at the new scale, their CSS size the same.
    watchRatio: function() {
      var P = OrvellePage, r = P.ratio();
      if (P.ratioQuery) P.ratioQuery.removeEventListener('change', P.watchRatio);
      P.ratioQuery = window.matchMedia('(resolution: ' + r + 'dppx)');
      P.ratioQuery.addEventListener('change', P.watchRatio);
      var s = P.scale();
      if (P.lastScale && s !== P.lastScale) P.post([P.kScale, 0, s]);
      P.lastScale = s;
    },

    post: function(record) {
      var P = OrvellePage;
      var last = P.queue[P.queue.length - 1];
      // Only the latest position of a run of moves counts.
      if (record[0] === P.kMove && last && last[0] === P.kMove && last[1] === record[1]) {
        P.queue[P.queue.length - 1] = record;
      } else {
        P.queue.push(record);
      }
      if (P.waiter) P.waiter();
    },

    // Settings the browser will not keep (its storage for the page full, or
    // refused to it): said once while the program runs, on the page and in
    // the console, and again in the words the page ends with.
    cannotKeep: function(e) {
      var P = OrvellePage;
      if (P.notKept) return;
      var full = e && (e.name === 'QuotaExceededError' || e.code === 22);
      P.notKept = full ? 'the browser\'s storage for this page is full' :
                         'the browser lets this page keep nothing (' +
                             String(e && e.message || e).replace(/\.$/, '') + ')';
      P.warn('storage', 'settings cannot be kept: ' + P.notKept + '.');
      if (!P.started || P.ended) return;
      var notice = document.createElement('p');
      notice.className = 'orvelle-notice orvelle-not-kept';
      notice.setAttribute('role', 'status');
      notice.style.cssText = 'position: fixed; left: 0; bottom: 0;';
      notice.textContent = P.name + ' cannot keep its settings: ' + P.notKept + '.';
      document.body.appendChild(notice);
    },
    notKept: '', // why the settings cannot be kept; empty while they can

    // Once per kind of trouble: what the browser refused, and why.
    warn: function(kind, text) {
      if (OrvellePage.warned[kind]) return;
      OrvellePage.warned[kind] = true;
      console.warn(OrvellePage.name + ': ' + text);
    },

    // --- Windows ---------------------------------------------------------

    place: function(win) {
      var s = win.element.style, o = win.outer;
      s.left = o[0] + 'px';
      s.top = o[1] + 'px';
      s.width = o[2] + 'px';
      s.height = o[3] + 'px';
    },

    // The pointer relative to the window's outer top-left corner, from where
    // the layer believes the window is (a drag moves the element under a
    // still pointer; its own offsets would jump). The CSS pixel it lies in:
    // at a ratio above 1 the browser reports fractions of one.
    point: function(win, e) {
      return [Math.floor(e.clientX) - win.outer[0], Math.floor(e.clientY) - win.outer[1]];
    },

    // What a pointer event says is held once it happened, as the layer's
    // MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL.
    held: function(e) {
      return (e.buttons & 1 ? 1 : 0) | (e.buttons & 2 ? 2 : 0) | (e.shiftKey ? 4 : 0) |
             (e.ctrlKey ? 8 : 0);
    },

    // The page's own modal elements (the menu, the box) take the pointer, as
    // a desktop's do: a window holding it lets go.
    releasePointers: function() {
      Object.keys(OrvellePage.windows).forEach(function(id) {
        var win = OrvellePage.windows[id];
        if (win.pointer !== null) {
          try {
            win.element.releasePointerCapture(win.pointer);
          } catch (ignored) {
          }
          win.pointer = null;
        }
      });
    },

    // A finger: how far it may wander and still be a press, how long a
    // press opens the menu (the desktop's right button), and how far into
    // the window a finger's press still takes the sizing frame (a 3-pixel
    // frame is too thin for a finger; a mouse gets the frame as drawn). CSS
    // pixels and milliseconds.
    touchSlop: 10,
    longPressMs: 500,
    touchBand: 20,

    // Where a finger pressed at p (window coordinates) is reported: in the
    // band along an edge, on the window's outermost pixel on that side,
    // which is its sizing frame. The band is at most a quarter of the
    // window, so that a small window can still be dragged by its middle.
    // Returns the offset kept for the whole touch, so a resize follows the
    // finger exactly.
    touchOffset: function(win, p) {
      var w = win.outer[2], h = win.outer[3];
      var bandX = Math.min(OrvellePage.touchBand, Math.floor(w / 4));
      var bandY = Math.min(OrvellePage.touchBand, Math.floor(h / 4));
      var dx = p[0] < bandX ? -p[0] : p[0] >= w - bandX ? w - 1 - p[0] : 0;
      var dy = p[1] < bandY ? -p[1] : p[1] >= h - bandY ? h - 1 - p[1] : 0;
      return [dx, dy];
    },

    attachInput: function(win) {
      var P = OrvellePage, el = win.element;
      var button = function(e, which, down) {
        var p = P.point(win, e);
        P.post([P.kButton, win.id, which, down ? 1 : 0, p[0], p[1], P.held(e)]);
      };
      // The right button without a mouse: a long press or the context-menu
      // key (Shift+F10) clicks it at the finger, or in the window's middle.
      var rightClick = function(x, y, modifiers) {
        P.post([P.kButton, win.id, 2, 1, x, y, 2 | modifiers]);
        P.post([P.kButton, win.id, 2, 0, x, y, modifiers]);
      };

      // A finger (the first one down; others are ignored) is held back
      // until it says what it is: moved beyond the slop, the left button
      // pressed where it went down and dragged from there (so the drag
      // still moves the window by exactly what the finger moved); lifted
      // before, a click there; still after longPressMs, the right button
      // clicked there, which opens the menu at the finger. A pen is a mouse.
      var touchBegin = function(t) {
        t.phase = 'drag';
        clearTimeout(t.timer);
        P.post([P.kButton, win.id, 0, 1, t.at[0] + t.offset[0], t.at[1] + t.offset[1], 1]);
      };
      // The finger is then done with the window: its lift goes to the menu
      // opened under it, or is a touch the window no longer follows.
      var longPress = function(t) {
        if (win.touch !== t || t.phase !== 'pending') return;
        win.touch = null;
        clearTimeout(t.timer);
        rightClick(t.at[0], t.at[1], 0);
      };
      var touchPoint = function(t, e) {
        var p = P.point(win, e);
        return [p[0] + t.offset[0], p[1] + t.offset[1]];
      };
      el.addEventListener('pointerdown', function(e) {
        var finger = e.pointerType === 'touch';
        if (finger ? !e.isPrimary || win.touch : e.button !== 0 && e.button !== 2) {
          if (finger) e.preventDefault();
          return;
        }
        // No text selection, no image drag; focus is ours to give.
        e.preventDefault();
        // A menu opened from a finger's press is laid out for fingers.
        P.touchMenu = finger;
        el.focus({preventScroll: true});
        // As with X11's implicit grab, the window gets the pointer until
        // the buttons are up, wherever it goes.
        try {
          el.setPointerCapture(e.pointerId);
          win.pointer = e.pointerId;
        } catch (ignored) {
        }
        if (!finger) {
          button(e, e.button, true);
          return;
        }
        var p = P.point(win, e);
        var t = {id: e.pointerId, at: p, client: [e.clientX, e.clientY],
                 offset: P.touchOffset(win, p), phase: 'pending', timer: 0};
        win.touch = t;
        t.timer = setTimeout(function() {
          longPress(t);
        }, P.longPressMs);
      });
      el.addEventListener('pointerup', function(e) {
        var t = win.touch;
        if (t && e.pointerId === t.id) {
          win.touch = null;
          clearTimeout(t.timer);
          if (t.phase === 'pending') {
            P.post([P.kButton, win.id, 0, 1, t.at[0], t.at[1], 1]);
            P.post([P.kButton, win.id, 0, 0, t.at[0], t.at[1], 0]);
          } else if (t.phase === 'drag') {
            var q = touchPoint(t, e);
            P.post([P.kButton, win.id, 0, 0, q[0], q[1], 0]);
          }
          return;
        }
        if (e.pointerType !== 'touch' && (e.button === 0 || e.button === 2))
          button(e, e.button, false);
      });
      // Nor does the press of a second button move the focus: the menu it
      // may have opened keeps it.
      el.addEventListener('mousedown', function(e) {
        e.preventDefault();
      });
      // That press may give the focus back anyway: Chromium moves it to the
      // element under a captured pointer, with no mousedown to cancel (the
      // first press's cancelled pointerdown holds those back). While a menu
      // is open the keys are the menu's.
      el.addEventListener('focus', function() {
        if (P.menu && !P.menu.done) P.menu.overlay.focus({preventScroll: true});
      });
      // A finger whose window let go of it (a menu or the box opened while
      // it was down) is done with the window: its lift goes elsewhere.
      el.addEventListener('lostpointercapture', function(e) {
        if (win.pointer === e.pointerId) win.pointer = null;
        var t = win.touch;
        if (t && e.pointerId === t.id) {
          win.touch = null;
          clearTimeout(t.timer);
          if (t.phase === 'drag') P.post([P.kLost, win.id]);
        }
      });
      // The browser took the pointer (a touch turned into a scroll or a
      // gesture): the window's capture and any sizing drag end.
      el.addEventListener('pointercancel', function(e) {
        var t = win.touch;
        if (t && e.pointerId === t.id) {
          win.touch = null;
          clearTimeout(t.timer);
        }
        P.post([P.kLost, win.id]);
      });
      el.addEventListener('pointermove', function(e) {
        var t = win.touch;
        if (t && e.pointerId === t.id) {
          if (t.phase === 'pending' &&
              Math.hypot(e.clientX - t.client[0], e.clientY - t.client[1]) > P.touchSlop)
            touchBegin(t);
          if (t.phase === 'drag') {
            var q = touchPoint(t, e);
            P.post([P.kMove, win.id, q[0], q[1], 1]);
          }
          return;
        }
        if (e.pointerType === 'touch') return;
        // A second button pressed or released while one is held comes as a
        // move whose `button` says which (chorded buttons).
        if (e.button === 0 || e.button === 2) {
          button(e, e.button, (e.buttons & (e.button === 0 ? 1 : 2)) !== 0);
          return;
        }
        var p = P.point(win, e);
        P.post([P.kMove, win.id, p[0], p[1], P.held(e)]);
      });
      // The right button is the program's; the browser's own menu stays off
      // the ornament (and only there). A browser whose own long press comes
      // first opens the program's menu with it.
      el.addEventListener('contextmenu', function(e) {
        e.preventDefault();
        if (win.touch) longPress(win.touch);
      });
      var key = function(e, down) {
        if (e.isComposing) return;
        if (e.key === 'ContextMenu' || (e.shiftKey && e.key === 'F10')) {
          e.preventDefault();
          P.touchMenu = false;
          if (down) rightClick(Math.floor(win.outer[2] / 2), Math.floor(win.outer[3] / 2), 0);
          return;
        }
        var k = P.translateKey(e);
        if (!k) return;
        P.post([P.kKey, win.id, k[0], down ? k[1] : 0, e.altKey ? 1 : 0, down ? 1 : 0]);
        // The browser keeps its own shortcuts: Ctrl or Meta with anything
        // but the program's Ctrl+C and Ctrl+I, and the function keys.
        var own = e.metaKey || (e.ctrlKey && k[0] !== 67 && k[0] !== 73) ||
                  (k[0] >= 0x70 && k[0] <= 0x7B);
        if (!own) e.preventDefault();
      };
      el.addEventListener('keydown', function(e) {
        key(e, true);
      });
      el.addEventListener('keyup', function(e) {
        key(e, false);
      });
    },

    // [virtual key, typed character] of a key event, or null for a key the
    // program has no name for. Letters are named by their place on the
    // keyboard (as Windows' virtual keys of a Latin layout); with Ctrl a
    // letter types its control character (Ctrl+C is 3), with Alt the letter
    // itself whatever the layout makes of Alt.
    translateKey: function(e) {
      var named = {
        Tab: [9, 9], Enter: [13, 13], Escape: [27, 27], Backspace: [8, 8],
        Shift: [16, 0], Control: [17, 0], Alt: [18, 0], AltGraph: [18, 0],
        ArrowLeft: [37, 0], ArrowUp: [38, 0], ArrowRight: [39, 0], ArrowDown: [40, 0],
        Delete: [46, 0], Home: [36, 0], End: [35, 0], PageUp: [33, 0], PageDown: [34, 0]
      };
      if (Object.prototype.hasOwnProperty.call(named, e.key)) return named[e.key];
      var f = /^F([1-9]|1[0-2])$/.exec(e.key);
      if (f) return [0x6F + Number(f[1]), 0];
      var letter = /^Key([A-Z])$/.exec(e.code || '');
      var vk = 0;
      if (letter) {
        vk = letter[1].charCodeAt(0);
      } else {
        var digit = /^Digit([0-9])$/.exec(e.code || '');
        if (digit) vk = 48 + Number(digit[1]);
        else if (e.key === ' ') vk = 32;
      }
      var ch = 0;
      if (letter && e.ctrlKey) {
        ch = vk - 64;
      } else if (letter && e.altKey) {
        ch = e.shiftKey ? vk : vk + 32;
      } else if (e.key.length === 1 || (e.key.length === 2 && e.key.codePointAt(0) > 0xFFFF)) {
        ch = e.key.codePointAt(0);
      }
      if (!vk && !ch) return null;
      return [vk, ch];
    },

    focusWindow: function(id) {
      var win = OrvellePage.windows[id];
      if (win && !win.element.hidden) win.element.focus({preventScroll: true});
    },

    // --- Clipboard ---------------------------------------------------------

    copyImage: function(rgba, width, height) {
      var P = OrvellePage;
      if (!window.isSecureContext) {
        P.warn('clipboard', 'Copy needs a secure page (https, or http from localhost); ' +
                            'nothing was copied.');
        return;
      }
      if (!navigator.clipboard || !navigator.clipboard.write || typeof ClipboardItem !== 'function') {
        P.warn('clipboard', 'this browser cannot put images on the clipboard; nothing was copied.');
        return;
      }
      var canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      canvas.getContext('2d').putImageData(new ImageData(rgba, width, height), 0, 0);
      // The item is made now, while the key or click still counts as the
      // user's; its picture follows when encoded.
      var png = new Promise(function(resolve, reject) {
        canvas.toBlob(function(blob) {
          if (blob) resolve(blob);
          else reject(new Error('the frame could not be encoded as PNG'));
        }, 'image/png');
      });
      try {
        navigator.clipboard.write([new ClipboardItem({'image/png': png})]).catch(function(e) {
          console.warn(P.name + ': the browser refused to copy the frame: ' +
                       (e && e.message || e));
        });
      } catch (e) {
        console.warn(P.name + ': the browser refused to copy the frame: ' + (e && e.message || e));
      }
    }
  },

  // Sets up the page's own events, for the program users know as
  // displayName (the page's title).
  orvelle_page_open__deps: ['$OrvellePage', 'orvelle_page_closing'],
  orvelle_page_open: function(displayName) {
    var P = OrvellePage;
    P.name = UTF8ToString(displayName);
    document.title = P.name;
    document.addEventListener('visibilitychange', function() {
      P.post([P.kVisibility, 0, document.hidden ? 0 : 1]);
    });
    if (document.hidden) P.post([P.kVisibility, 0, 0]);
    // A zoom or another monitor changes the device pixels per CSS pixel;
    // a zoom comes with a resize too, which some browsers send alone.
    P.watchRatio();
    window.addEventListener('resize', P.watchRatio);
    window.addEventListener('storage', function(e) {
      if (e.key === null || P.watched[e.key]) P.post([P.kStorage, 0]);
    });
    // Leaving the page ends the program's session, so that it saves what
    // it keeps, and the program then ends (it is woken to return); a page
    // that comes back from the back/forward cache starts again.
    window.addEventListener('pagehide', function() {
      if (P.started && !P.ended) {
        P.closedByPage = true;
        _orvelle_page_closing();
        if (P.waiter) P.waiter();
      }
    });
    window.addEventListener('pageshow', function(e) {
      if (e.persisted && P.closedByPage) location.reload();
    });
    P.started = true;
  },

  // The page's icon: an .ico file's bytes.
  orvelle_page_icon__deps: ['$OrvellePage'],
  orvelle_page_icon: function(data, size) {
    var bytes = HEAPU8.slice(data, data + size);
    var link = document.querySelector('link[rel="icon"]');
    if (!link) {
      link = document.createElement('link');
      link.rel = 'icon';
      document.head.appendChild(link);
    }
    link.type = 'image/x-icon';
    link.href = URL.createObjectURL(new Blob([bytes], {type: 'image/x-icon'}));
  },

  // The program has ended: what is left of it goes, a notice stays.
  orvelle_page_ended__deps: ['$OrvellePage'],
  orvelle_page_ended: function(exitCode) {
    var P = OrvellePage;
    P.ended = true;
    Object.keys(P.windows).forEach(function(id) {
      P.windows[id].element.remove();
    });
    P.windows = {};
    if (P.closedByPage) return;
    var running = document.querySelector('.orvelle-not-kept');
    if (running) running.remove(); // the notice below says it
    var notice = document.createElement('p');
    notice.className = 'orvelle-notice';
    notice.setAttribute('role', 'status');
    notice.append(P.name + ' has ended' + (exitCode ? ' (exit code ' + exitCode + '). ' : '. '));
    if (P.notKept) notice.append('Its settings could not be kept: ' + P.notKept + '. ');
    var again = document.createElement('button');
    again.type = 'button';
    again.textContent = 'Start it again';
    again.addEventListener('click', function() {
      location.reload();
    });
    notice.append(again);
    document.body.appendChild(notice);
  },

  // size[0], size[1]: the viewport in CSS pixels (without scroll bars).
  orvelle_screen_size: function(size) {
    var root = document.documentElement;
    HEAP32[size >> 2] = root.clientWidth;
    HEAP32[(size >> 2) + 1] = root.clientHeight;
  },

  // Canvas pixels per CSS pixel for the windows now (OrvellePage.scale).
  orvelle_page_scale__deps: ['$OrvellePage'],
  orvelle_page_scale: function() {
    OrvellePage.lastScale = OrvellePage.scale();
    return OrvellePage.lastScale;
  },

  // The unit of the pixels in the text stored under key, kept beside it
  // under key + ':pixels'. Earlier pages counted device pixels and marked
  // nothing; their numbers are read as they are, as CSS pixels (a window
  // stored at a ratio of 2 comes up once twice as far from the corner, and
  // as large as stored, which for the size the program starts with is the
  // size it always meant), and from now on the mark says CSS pixels.
  orvelle_storage_units: function(key) {
    var mark = UTF8ToString(key) + ':pixels';
    try {
      if (window.localStorage.getItem(mark) !== 'css') window.localStorage.setItem(mark, 'css');
    } catch (ignored) {
      // No storage: the reading and writing of the settings say so.
    }
  },

  // Sleeps until a page event is queued or timeoutMs have passed (never,
  // for a negative timeout or while the page is hidden).
  orvelle_wait__deps: ['$OrvellePage'],
  orvelle_wait: function(timeoutMs) {
    return Asyncify.handleSleep(function(wakeUp) {
      var P = OrvellePage, timer = 0;
      if (P.queue.length) {
        wakeUp(0);
        return;
      }
      // Each wait wakes once: a timer that fires after an event woke the
      // program (or the other way round) does nothing.
      var waiter = function() {
        if (P.waiter !== waiter) return;
        P.waiter = null;
        if (timer) clearTimeout(timer);
        wakeUp(0);
      };
      P.waiter = waiter;
      // A deadline that passes once the page is hidden waits for the page's
      // visibility event, which always follows.
      if (timeoutMs >= 0 && !document.hidden) {
        timer = setTimeout(function() {
          if (!document.hidden) waiter();
        }, timeoutMs);
      }
    });
  },

  // Takes the oldest queued event into record[0..7]; returns its kind, 0
  // when none is queued.
  orvelle_next_event__deps: ['$OrvellePage'],
  orvelle_next_event: function(record) {
    var e = OrvellePage.queue.shift();
    if (!e) return 0;
    for (var i = 0; i < 8; ++i) HEAP32[(record >> 2) + i] = e[i] | 0;
    return e[0];
  },

  orvelle_window_create__deps: ['$OrvellePage'],
  orvelle_window_create: function(id, x, y, width, height, title) {
    var P = OrvellePage;
    var element = document.createElement('div');
    element.className = 'orvelle-window';
    element.tabIndex = 0;
    element.hidden = true;
    element.setAttribute('role', 'img');
    element.setAttribute('aria-label', UTF8ToString(title));
    var canvas = document.createElement('canvas');
    canvas.width = 0;
    canvas.height = 0;
    element.appendChild(canvas);
    var win = {
      id: id, element: element, canvas: canvas, context: canvas.getContext('2d', {alpha: false}),
      outer: [x, y, width, height], pointer: null, touch: null, shown: false
    };
    P.windows[id] = win;
    P.place(win);
    P.attachInput(win);
    document.body.appendChild(element);
  },

  orvelle_window_destroy__deps: ['$OrvellePage'],
  orvelle_window_destroy: function(id) {
    var win = OrvellePage.windows[id];
    if (!win) return;
    win.element.remove();
    delete OrvellePage.windows[id];
  },

  orvelle_window_show__deps: ['$OrvellePage'],
  orvelle_window_show: function(id, visible) {
    var win = OrvellePage.windows[id];
    if (!win) return;
    win.element.hidden = !visible;
    // A window shown for the first time is the active one, as on a desktop.
    if (visible && !win.shown) {
      win.shown = true;
      win.element.focus({preventScroll: true});
    }
  },

  // The pointer's shape over the window: a Cursor of backend.h.
  orvelle_window_cursor__deps: ['$OrvellePage'],
  orvelle_window_cursor: function(id, cursor) {
    var win = OrvellePage.windows[id];
    if (win) win.element.style.cursor = OrvellePage.cursors[cursor] || 'default';
  },

  orvelle_window_move__deps: ['$OrvellePage'],
  orvelle_window_move: function(id, x, y, width, height) {
    var win = OrvellePage.windows[id];
    if (!win) return;
    win.outer = [x, y, width, height];
    OrvellePage.place(win);
  },

  // Puts width x height RGBA pixels at x, y of the window's image, which is
  // imageWidth x imageHeight in all (the canvas takes that size first).
  orvelle_window_put__deps: ['$OrvellePage'],
  orvelle_window_put: function(id, rgba, x, y, width, height, imageWidth, imageHeight) {
    var P = OrvellePage, win = P.windows[id];
    if (!win) return;
    if (win.canvas.width !== imageWidth || win.canvas.height !== imageHeight) {
      win.canvas.width = imageWidth;
      win.canvas.height = imageHeight;
    }
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    win.context.putImageData(new ImageData(bytes, width, height), x, y);
    if (!P.firstFrame) {
      P.firstFrame = true;
      performance.mark('orvelle-first-frame');
    }
  },

  orvelle_menu_item__deps: ['$OrvellePage'],
  orvelle_menu_item: function(level, text, id, flags) {
    OrvellePage.menuItems.push({level: level, text: UTF8ToString(text), id: id, flags: flags});
  },

  // Opens the items listed since the last menu at x, y.
  orvelle_menu_open__deps: ['$OrvellePage'],
  orvelle_menu_open: function(owner, x, y) {
    var P = OrvellePage;
    var items = P.menuTree(P.menuItems);
    P.menuItems = [];
    P.openMenu(owner, items, x, y);
  },

  // A modal <dialog>: the caption, the icon and the text as it is (in a
  // monospace font, so its columns line up), and OK. Escape is OK too.
  orvelle_box_open__deps: ['$OrvellePage'],
  orvelle_box_open: function(owner, text, caption, type) {
    var P = OrvellePage;
    P.releasePointers();
    var dialog = document.createElement('dialog');
    dialog.className = 'orvelle-box';
    var title = document.createElement('h1');
    title.id = 'orvelle-box-caption-' + Date.now();
    title.textContent = UTF8ToString(caption);
    dialog.setAttribute('aria-labelledby', title.id);
    var body = document.createElement('div');
    body.className = 'body';
    if ((type & 0xF0) === 0x40) {
      var icon = document.createElement('span');
      icon.className = 'icon';
      icon.setAttribute('aria-hidden', 'true');
      icon.textContent = 'i';
      body.appendChild(icon);
    }
    var message = document.createElement('pre');
    message.textContent = UTF8ToString(text).replace(/\n$/, '');
    body.appendChild(message);
    var form = document.createElement('form');
    form.method = 'dialog';
    var ok = document.createElement('button');
    ok.value = 'ok';
    ok.textContent = 'OK';
    ok.autofocus = true;
    form.appendChild(ok);
    dialog.append(title, body, form);
    // As a desktop's modal box: a press beside it leaves the focus on OK,
    // and Enter is OK wherever the focus is in it.
    dialog.addEventListener('pointerdown', function(e) {
      if (e.target === dialog) {
        e.preventDefault();
        ok.focus();
      }
    });
    dialog.addEventListener('keydown', function(e) {
      if (e.key === 'Enter' && e.target !== ok) {
        e.preventDefault();
        dialog.close();
      }
    });
    dialog.addEventListener('close', function() {
      dialog.remove();
      P.focusWindow(owner);
      P.post([P.kBoxDone, 0, 1]); // IDOK, the one button
    });
    document.body.appendChild(dialog);
    dialog.showModal();
  },

  // width x height RGBA pixels (null with an empty frame) to the clipboard
  // as image/png.
  orvelle_clipboard_put__deps: ['$OrvellePage'],
  orvelle_clipboard_put: function(rgba, width, height) {
    if (!rgba) {
      OrvellePage.warn('clipboard-empty', 'Copy of an empty frame (' + width + ' x ' + height +
                                          ' pixels): nothing was copied.');
      return;
    }
    var copy = new Uint8ClampedArray(HEAPU8.subarray(rgba, rgba + width * height * 4));
    OrvellePage.copyImage(copy, width, height);
  },

  // The stored text as the bytes the profile reader reads, as it reads a
  // file on the desktop: UTF-8, a lone surrogate as U+FFFD (TextEncoder's
  // rule; Emscripten's own encoder would take the character after it into
  // it, a line break too), NUL a byte like any other. Their number goes to
  // *size; 0 when nothing is stored.
  orvelle_storage_get__deps: ['$OrvellePage', 'malloc'],
  orvelle_storage_get: function(key, size) {
    var text = null;
    try {
      text = window.localStorage.getItem(UTF8ToString(key));
    } catch (e) {
      OrvellePage.cannotKeep(e);
    }
    if (text === null) return 0;
    var bytes = new TextEncoder().encode(text);
    var copy = _malloc(bytes.length + 1);
    HEAPU8.set(bytes, copy);
    HEAPU32[size >> 2] = bytes.length;
    return copy;
  },

  // A change of key by another page of the same origin is reported.
  orvelle_storage_watch__deps: ['$OrvellePage'],
  orvelle_storage_watch: function(key) {
    OrvellePage.watched[UTF8ToString(key)] = true;
  },

  // size bytes of the file as the stored text: UTF-8 (a byte-order mark
  // kept), NUL included.
  orvelle_storage_set__deps: ['$OrvellePage'],
  orvelle_storage_set: function(key, bytes, size) {
    var text = new TextDecoder('utf-8', {ignoreBOM: true}).decode(HEAPU8.slice(bytes, bytes + size));
    try {
      window.localStorage.setItem(UTF8ToString(key), text);
    } catch (e) {
      OrvellePage.cannotKeep(e);
    }
  }
};

mergeInto(LibraryManager.library, OrvellePageLibrary);
