import { Component, type ReactNode } from 'react';

interface State {
  error: Error | null;
}

/** A panel that throws while rendering shows its error and a way back instead of a blank window. */
export class CrashBoundary extends Component<{ children: ReactNode }, State> {
  override state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  override render() {
    if (!this.state.error) return this.props.children;
    return (
      <div className="ow-admin__crash" role="alert">
        <h3>Admin panel crashed</h3>
        <p>{this.state.error.message || 'An unexpected error occurred.'}</p>
        <button type="button" onClick={() => this.setState({ error: null })}>
          Retry
        </button>
      </div>
    );
  }
}
