// The page's popup menu (an Emscripten JavaScript library beside
// web_page.js): the items the program listed (orvelle_menu_item) as a tree
// of elements over the page, each level where it fits, driven by the
// pointer, a finger or the keys as a desktop's menu is (arrows, Home, End,
// Enter, Space, Escape, mnemonics), and closed by a choice, a press off it,
// Alt, or the page losing the focus; the choice, 0 for none, is queued as a
// kMenuDone event.
//
// Its functions are OrvellePage's (web_page.js mixes them in), and what they
// keep is there too: menuItems (listed, not yet opened), menu (the one open)
// and touchMenu (laid out for fingers).

var OrvelleMenuLibrary = {
  $OrvelleMenu: {
    // Items as orvelle_menu_item listed them (depth first, with levels)
    // into a tree.
    menuTree: function(flat) {
      var root = [], stack = [root];
      flat.forEach(function(item) {
        stack.length = item.level + 1;
        var node = {text: item.text, id: item.id, flags: item.flags, children: []};
        stack[item.level].push(node);
        stack.push(node.children);
      });
      return root;
    },

    // "&Planet" with its mnemonic underlined; "&&" is a plain "&".
    labelNodes: function(parent, text) {
      var plain = '', mnemonic = '';
      for (var i = 0; i < text.length; ++i) {
        if (text[i] === '&' && i + 1 < text.length) {
          ++i;
          if (text[i] !== '&' && !mnemonic) {
            if (plain) parent.appendChild(document.createTextNode(plain));
            plain = '';
            var u = document.createElement('u');
            u.textContent = text[i];
            parent.appendChild(u);
            mnemonic = text[i].toLowerCase();
            continue;
          }
        }
        plain += text[i];
      }
      if (plain) parent.appendChild(document.createTextNode(plain));
      return mnemonic;
    },

    openMenu: function(ownerId, items, x, y) {
      var P = OrvellePage;
      var overlay = document.createElement('div');
      overlay.className = 'orvelle-menu-overlay' + (P.touchMenu ? ' touch' : '');
      overlay.tabIndex = -1;
      var state = {owner: ownerId, overlay: overlay, levels: [], done: false};
      P.menu = state;
      P.releasePointers();
      // A press anywhere off the menu closes it with nothing chosen.
      overlay.addEventListener('pointerdown', function(e) {
        if (e.target === overlay) {
          e.preventDefault();
          P.finishMenu(state, 0);
        }
      });
      overlay.addEventListener('contextmenu', function(e) {
        e.preventDefault();
      });
      overlay.addEventListener('keydown', function(e) {
        P.menuKey(state, e);
      });
      state.onBlur = function() {
        P.finishMenu(state, 0);
      };
      window.addEventListener('blur', state.onBlur);
      document.body.appendChild(overlay);
      P.menuLevel(state, items, x, y, null);
      overlay.focus({preventScroll: true});
    },

    menuLevel: function(state, items, x, y, parentRow) {
      var P = OrvellePage;
      var element = document.createElement('div');
      element.className = 'orvelle-menu';
      element.setAttribute('role', 'menu');
      var level = {element: element, rows: [], active: -1};
      var index = state.levels.length;
      items.forEach(function(item) {
        if (item.flags & 0x800) {
          var line = document.createElement('div');
          line.setAttribute('role', 'separator');
          element.appendChild(line);
          return;
        }
        var row = document.createElement('div');
        var checked = (item.flags & 0x8) !== 0;
        var popup = (item.flags & 0x10) !== 0;
        row.setAttribute('role', checked ? 'menuitemcheckbox' : 'menuitem');
        if (checked) row.setAttribute('aria-checked', 'true');
        if (popup) row.setAttribute('aria-haspopup', 'menu');
        if (item.flags & 0x1) row.setAttribute('aria-disabled', 'true');
        var tab = item.text.indexOf('\t');
        var check = document.createElement('span');
        check.className = 'check';
        check.textContent = checked ? '\u2713' : '';
        var label = document.createElement('span');
        label.className = 'label';
        row.mnemonic = P.labelNodes(label, tab < 0 ? item.text : item.text.slice(0, tab));
        var hint = document.createElement('span');
        hint.className = 'hint';
        hint.textContent = tab < 0 ? '' : item.text.slice(tab + 1);
        var arrow = document.createElement('span');
        arrow.className = 'arrow';
        arrow.textContent = popup ? '\u25B8' : '';
        row.append(check, label, hint, arrow);
        row.item = item;
        var position = level.rows.length;
        level.rows.push(row);
        row.addEventListener('pointerenter', function() {
          if (state.done) return;
          row.entered = true;
          P.highlight(state, index, position);
          P.closeLevelsAfter(state, index);
          if (popup) P.openSubmenu(state, index, false);
        });
        row.addEventListener('click', function() {
          P.activate(state, index, position, true);
        });
        // A menu opened by the right button takes the right button too, but
        // not the release of the press that opened it.
        row.addEventListener('pointerup', function(e) {
          if (e.button === 2 && row.entered) P.activate(state, index, position, true);
        });
        element.appendChild(row);
      });
      state.overlay.appendChild(element);
      state.levels.push(level);
      // Where it fits: to the right of and below the point, else flipped.
      var w = element.offsetWidth, h = element.offsetHeight;
      var vw = document.documentElement.clientWidth, vh = document.documentElement.clientHeight;
      if (x + w > vw) x = parentRow ? parentRow.getBoundingClientRect().left - w : vw - w;
      if (y + h > vh) y = vh - h;
      element.style.left = Math.max(0, x) + 'px';
      element.style.top = Math.max(0, y) + 'px';
      return level;
    },

    highlight: function(state, index, position) {
      var level = state.levels[index];
      if (level.active >= 0) level.rows[level.active].classList.remove('active');
      level.active = position;
      if (position >= 0) level.rows[position].classList.add('active');
    },

    closeLevelsAfter: function(state, index) {
      while (state.levels.length > index + 1) state.levels.pop().element.remove();
    },

    openSubmenu: function(state, index, selectFirst) {
      var P = OrvellePage, level = state.levels[index];
      var row = level.rows[level.active];
      if (!row || !(row.item.flags & 0x10) || (row.item.flags & 0x1)) return;
      P.closeLevelsAfter(state, index);
      var box = row.getBoundingClientRect();
      P.menuLevel(state, row.item.children, box.right, box.top - 3, row);
      if (selectFirst) P.moveHighlight(state, index + 1, 1);
    },

    activate: function(state, index, position, byPointer) {
      var P = OrvellePage;
      if (state.done) return;
      var row = state.levels[index].rows[position];
      if (!row || (row.item.flags & 0x1)) return;
      if (row.item.flags & 0x10) {
        P.highlight(state, index, position);
        P.openSubmenu(state, index, !byPointer);
        return;
      }
      P.finishMenu(state, row.item.id);
    },

    // The next enabled row in `step` direction, wrapping round.
    moveHighlight: function(state, index, step) {
      var level = state.levels[index], n = level.rows.length;
      var at = level.active;
      for (var i = 0; i < n; ++i) {
        at = at < 0 ? (step > 0 ? 0 : n - 1) : (at + step + n) % n;
        if (!(level.rows[at].item.flags & 0x1)) {
          OrvellePage.highlight(state, index, at);
          return;
        }
      }
    },

    menuKey: function(state, e) {
      var P = OrvellePage;
      if (state.done) return;
      var index = state.levels.length - 1, level = state.levels[index];
      e.preventDefault();
      e.stopPropagation();
      switch (e.key) {
      case 'ArrowDown':
        P.moveHighlight(state, index, 1);
        return;
      case 'ArrowUp':
        P.moveHighlight(state, index, -1);
        return;
      case 'Home':
        level.active = -1;
        P.moveHighlight(state, index, 1);
        return;
      case 'End':
        level.active = -1;
        P.moveHighlight(state, index, -1);
        return;
      case 'ArrowRight':
        P.openSubmenu(state, index, true);
        return;
      case 'ArrowLeft':
        if (index > 0) P.closeLevelsAfter(state, index - 1);
        return;
      case 'Escape':
        if (index > 0) P.closeLevelsAfter(state, index - 1);
        else P.finishMenu(state, 0);
        return;
      case 'Enter':
      case ' ':
        if (level.active >= 0) P.activate(state, index, level.active, false);
        return;
      case 'Alt':
        P.finishMenu(state, 0);
        return;
      default:
        break;
      }
      if (e.key.length !== 1) return;
      var wanted = e.key.toLowerCase();
      for (var i = 0; i < level.rows.length; ++i) {
        if (level.rows[i].mnemonic === wanted) {
          P.highlight(state, index, i);
          P.activate(state, index, i, false);
          return;
        }
      }
    },

    finishMenu: function(state, command) {
      var P = OrvellePage;
      if (state.done) return;
      state.done = true;
      window.removeEventListener('blur', state.onBlur);
      state.overlay.remove();
      if (P.menu === state) P.menu = null;
      P.focusWindow(state.owner);
      P.post([P.kMenuDone, 0, command]);
    },
  }
};

mergeInto(LibraryManager.library, OrvelleMenuLibrary);
