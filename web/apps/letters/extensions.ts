// The Letters editor's schema: the starter kit's nodes and marks, alignment,
// the app's own line-height and font-family attributes, block images with a
// width and an alignment, links limited to web and mail addresses, the Tab
// keys and the empty editor's placeholder.
import { Extension, type AnyExtension, type Editor } from '@tiptap/core';
import Image from '@tiptap/extension-image';
import TextAlign from '@tiptap/extension-text-align';
import type { Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import StarterKit from '@tiptap/starter-kit';

const TEXT_BLOCKS = ['paragraph', 'heading'];
export const LINE_HEIGHTS = ['1', '1.15', '1.5', '2'] as const;
export const PLACEHOLDER = 'Write your letter…';

/** Only web and mail addresses become links, typed, pasted or imported. */
export function isAllowedLink(url: string): boolean {
  return /^(https?:|mailto:)/i.test(url.trim());
}

/** A line height as written in a style: a plain number, else nothing. */
export function cleanLineHeight(value: string | null | undefined): string | null {
  const v = (value ?? '').trim();
  return /^\d+(\.\d+)?$/.test(v) ? v : null;
}

/** A font stack as written in a style: names, quotes, commas and spaces only. */
export function cleanFontFamily(value: string | null | undefined): string | null {
  const v = (value ?? '').trim();
  return v !== '' && /^[A-Za-z0-9 ,"'_-]+$/.test(v) ? v : null;
}

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    lineHeight: {
      setLineHeight: (value: string) => ReturnType;
      unsetLineHeight: () => ReturnType;
    };
    documentFontFamily: {
      setFontFamily: (value: string) => ReturnType;
      unsetFontFamily: () => ReturnType;
    };
  }
}

/** A style attribute of paragraphs and headings with a set and an unset command over the selection. */
function blockStyleAttribute(name: 'lineHeight' | 'documentFontFamily', attribute: 'lineHeight' | 'fontFamily', css: string, clean: (v: string | null | undefined) => string | null) {
  const setName = attribute === 'lineHeight' ? 'setLineHeight' : 'setFontFamily';
  const unsetName = attribute === 'lineHeight' ? 'unsetLineHeight' : 'unsetFontFamily';
  return Extension.create({
    name,
    addGlobalAttributes() {
      return [
        {
          types: TEXT_BLOCKS,
          attributes: {
            [attribute]: {
              default: null,
              parseHTML: (element: HTMLElement) => clean(element.style.getPropertyValue(css)),
              renderHTML: (attributes: Record<string, unknown>) => {
                const value = attributes[attribute];
                return typeof value === 'string' && clean(value) ? { style: `${css}: ${value}` } : {};
              },
            },
          },
        },
      ];
    },
    addCommands() {
      const apply =
        (value: string | null) =>
        () =>
        ({ commands }: { commands: Editor['commands'] }) =>
          TEXT_BLOCKS.map((type) => commands.updateAttributes(type, { [attribute]: value })).some(Boolean);
      return {
        [setName]: (value: string) => apply(clean(value))(),
        [unsetName]: () => apply(null)(),
      } as never;
    },
  });
}

export const LineHeight = blockStyleAttribute('lineHeight', 'lineHeight', 'line-height', cleanLineHeight);
export const DocumentFontFamily = blockStyleAttribute('documentFontFamily', 'fontFamily', 'font-family', cleanFontFamily);

export type ImageAlign = 'left' | 'center' | 'right';

const ALIGN_STYLE: Record<ImageAlign, string> = {
  left: '',
  center: 'display: block; margin-left: auto; margin-right: auto;',
  right: 'display: block; margin-left: auto; margin-right: 0;',
};

function widthOf(element: HTMLElement): number | null {
  const raw = element.style.width || element.getAttribute('width') || '';
  const n = Number.parseFloat(raw);
  return Number.isFinite(n) && n > 0 ? Math.round(n) : null;
}

/** Block images: only data:image/ sources, so that a document never reaches out. */
export const LetterImage = Image.extend({
  parseHTML() {
    return [{ tag: 'img[src^="data:image/"]' }];
  },
  addAttributes() {
    return {
      src: { default: null },
      alt: { default: null },
      title: { default: null },
      width: {
        default: null,
        parseHTML: (element: HTMLElement) => widthOf(element),
        renderHTML: () => ({}),
      },
      align: {
        default: null,
        parseHTML: (element: HTMLElement) => {
          const a = element.getAttribute('data-align');
          return a === 'left' || a === 'center' || a === 'right' ? a : null;
        },
        renderHTML: () => ({}),
      },
    };
  },
  renderHTML({ node, HTMLAttributes }) {
    const width = node.attrs.width as number | null;
    const align = node.attrs.align as ImageAlign | null;
    const style = [width ? `width: ${width}px; height: auto; max-width: 100%;` : '', align ? ALIGN_STYLE[align] : ''].filter(Boolean).join(' ');
    const attributes: Record<string, unknown> = { ...HTMLAttributes };
    if (align) attributes['data-align'] = align;
    if (style) attributes.style = style;
    return ['img', attributes];
  },
  addNodeView() {
    return ({ node, getPos, editor }) => imageView(node, getPos, editor);
  },
}).configure({ inline: false, allowBase64: true });

const MIN_IMAGE_WIDTH = 40;

function applyImageLook(img: HTMLImageElement, wrapper: HTMLElement, node: PmNode): void {
  img.src = String(node.attrs.src ?? '');
  img.alt = String(node.attrs.alt ?? '');
  if (node.attrs.title) img.title = String(node.attrs.title);
  else img.removeAttribute('title');
  img.style.width = node.attrs.width ? `${node.attrs.width}px` : '';
  wrapper.dataset.align = String(node.attrs.align ?? 'left');
}

/** An image in the editor, with a handle at its bottom right that sets its width while it is selected. */
function imageView(initial: PmNode, getPos: () => number | undefined, editor: Editor) {
  let node = initial;
  const wrapper = document.createElement('div');
  wrapper.className = 'ow-letters__image';
  const frame = document.createElement('span');
  frame.className = 'ow-letters__image-frame';
  const img = document.createElement('img');
  img.draggable = false;
  const handle = document.createElement('span');
  handle.className = 'ow-letters__image-handle';
  handle.setAttribute('aria-hidden', 'true');
  frame.append(img, handle);
  wrapper.append(frame);
  applyImageLook(img, wrapper, node);

  // The editor draws this handle outside React, so it follows the pointer with
  // plain listeners rather than the shared drag hook.
  handle.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    event.stopPropagation();
    const startX = event.clientX;
    const startWidth = img.getBoundingClientRect().width;
    let width = startWidth;
    handle.setPointerCapture(event.pointerId);
    const move = (e: PointerEvent) => {
      width = Math.max(MIN_IMAGE_WIDTH, startWidth + e.clientX - startX);
      img.style.width = `${width}px`;
    };
    const up = () => {
      handle.removeEventListener('pointermove', move);
      handle.removeEventListener('pointerup', up);
      handle.removeEventListener('pointercancel', up);
      const pos = getPos();
      if (pos === undefined) return;
      editor.view.dispatch(editor.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, width: Math.round(width) }));
    };
    handle.addEventListener('pointermove', move);
    handle.addEventListener('pointerup', up);
    handle.addEventListener('pointercancel', up);
  });

  return {
    dom: wrapper,
    update: (next: PmNode) => {
      if (next.type !== node.type) return false;
      node = next;
      applyImageLook(img, wrapper, node);
      return true;
    },
    selectNode: () => wrapper.classList.add('is-selected'),
    deselectNode: () => wrapper.classList.remove('is-selected'),
    stopEvent: (event: Event) => event.target === handle,
    ignoreMutation: () => true,
  };
}

/** Tab writes four spaces outside lists and moves list items in and out inside them. */
export const TabKeys = Extension.create({
  name: 'letterTabs',
  priority: 1000,
  addKeyboardShortcuts() {
    return {
      Tab: ({ editor }) => {
        if (editor.isActive('listItem')) {
          editor.commands.sinkListItem('listItem');
          return true;
        }
        return editor.commands.insertContent('    ');
      },
      'Shift-Tab': ({ editor }) => {
        if (editor.isActive('listItem')) {
          editor.commands.liftListItem('listItem');
          return true;
        }
        const { empty, from, $from } = editor.state.selection;
        if (!empty) return true;
        const before = $from.parent.textBetween(Math.max(0, $from.parentOffset - 4), $from.parentOffset, undefined, '\ufffc');
        if (before === '    ') editor.commands.deleteRange({ from: from - 4, to: from });
        return true;
      },
    };
  },
});

/** The empty editor's hint, shown as a decoration so that it is never part of the text. */
export const EmptyPlaceholder = Extension.create({
  name: 'letterPlaceholder',
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey('letterPlaceholder'),
        props: {
          decorations: ({ doc }) => {
            const first = doc.firstChild;
            if (doc.childCount !== 1 || !first || !first.isTextblock || first.content.size > 0) return null;
            return DecorationSet.create(doc, [Decoration.node(0, first.nodeSize, { class: 'is-editor-empty', 'data-placeholder': PLACEHOLDER })]);
          },
        },
      }),
    ];
  },
});

export function letterExtensions(): AnyExtension[] {
  return [
    StarterKit.configure({
      heading: { levels: [1, 2, 3] },
      link: {
        openOnClick: false,
        autolink: true,
        linkOnPaste: true,
        defaultProtocol: 'https',
        HTMLAttributes: { rel: 'noopener noreferrer nofollow', target: '_blank' },
        // Typed addresses arrive without a scheme ("www.example.org") and get https.
        isAllowedUri: (url, ctx) => isAllowedLink(url) || (/^[\w-]+(\.[\w-]+)+([/?#]|$)/.test(url) && ctx.defaultValidate(url)),
      },
    }),
    TextAlign.configure({ types: TEXT_BLOCKS, alignments: ['left', 'center', 'right', 'justify'] }),
    LineHeight,
    DocumentFontFamily,
    LetterImage,
    TabKeys,
    EmptyPlaceholder,
  ];
}
